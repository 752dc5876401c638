/*
 * Waits with poll on the socket, the packet watch and a cancel descriptor, and counts what
 * arrives. Each round reads a bounded batch from each source and then looks at the clock again.
 * Socket datagrams go both to the tally, by sender, and to the arrival account, whose streams and
 * templates are moved into the tally once the loop ends. The packet watch keeps a tally of its
 * own.
 */
#include "doctor/watch/reception_watch.h"

#include <poll.h>

#include <chrono>
#include <cstdint>
#include <span>
#include <vector>

#include "capture/udp/udp_socket.h"
#include "doctor/watch/arrival_account.h"
#include "doctor/watch/packet_watch.h"

namespace doctor {
namespace {

void CountSender(SocketTally& tally, const std::string& sender) {
  const auto found = tally.senders.find(sender);
  if (found != tally.senders.end()) {
    ++found->second;
  } else if (tally.senders.size() < SocketTally::kMostSenders) {
    // At the limit only new senders are refused; known ones go on counting above.
    tally.senders.emplace(sender, 1);
  } else {
    tally.more_senders = true;
  }
}

// A bounded number per call, so that a flood never keeps the watch from its deadline.
constexpr int kMostPerRead = 1024;

// Wall-clock time, for the decoder only. The deadline runs on the steady clock, so setting the
// system clock does not change how long the watch lasts.
std::int64_t UtcNanosecondsNow() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

void ReadSocket(capture::UdpSocket& socket, std::span<std::uint8_t> buffer, SocketTally& tally,
                ArrivalAccount& arrivals) {
  // Counts attempts rather than datagrams: a status that is neither of the two below also uses one
  // up, so the loop ends even if such results keep coming.
  for (int read = 0; read < kMostPerRead; ++read) {
    const capture::Reception reception = socket.Receive(buffer);
    if (reception.status == capture::Reception::Status::kQueueEmpty) {
      return;
    }
    if (reception.status == capture::Reception::Status::kDatagram) {
      ++tally.datagrams;
      CountSender(tally, netflow::AddressText(reception.peer.address));
      // The next Receive writes over the same buffer, so the datagram is decoded before the loop
      // goes on.
      arrivals.Add(reception.peer, buffer.first(reception.size), UtcNanosecondsNow());
    }
  }
}

int MillisecondsUntil(std::chrono::steady_clock::time_point deadline) {
  // Rounded up, since 0 ends the watch: with 0.4 ms left this gives 1, where rounding down would
  // stop early.
  const auto left =
      std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

}  // namespace

SocketTally WatchUntil(std::chrono::steady_clock::time_point deadline, capture::UdpSocket* socket,
                       PacketWatch* packets, int cancel_fd) {
  SocketTally tally;
  ArrivalAccount arrivals;
  std::vector<std::uint8_t> buffer(65536);  // the largest UDP payload
  for (int wait = MillisecondsUntil(deadline); wait > 0; wait = MillisecondsUntil(deadline)) {
    std::vector<pollfd> waiting;
    if (socket != nullptr) {
      waiting.push_back({.fd = socket->Fd(), .events = POLLIN, .revents = 0});
    }
    if (packets != nullptr) {
      waiting.push_back({.fd = packets->Fd(), .events = POLLIN, .revents = 0});
    }
    // Put last, so that back() below finds it whichever of the other two are there.
    waiting.push_back({.fd = cancel_fd, .events = POLLIN, .revents = 0});  // ignored when -1
    if (::poll(waiting.data(), waiting.size(), wait) <= 0) {
      continue;  // the time is up, or a signal came: the loop looks at the clock again
    }
    // Checked before reading, so a cancel leaves whatever is still queued uncounted. An error or
    // hang-up on the descriptor ends the watch as well.
    if (waiting.back().revents != 0) {
      break;
    }
    if (socket != nullptr) {
      ReadSocket(*socket, buffer, tally, arrivals);
    }
    if (packets != nullptr) {
      packets->Drain();
    }
  }
  tally.streams = arrivals.Streams();
  tally.more_streams = arrivals.MoreStreams();
  tally.templates = arrivals.Templates();
  return tally;
}

}  // namespace doctor
