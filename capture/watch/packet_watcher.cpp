/*
 * Runs the receive loop of one listener thread. Each round of Watch polls the sockets and a wake
 * entry together, drains every socket that has an event, and when things are quiet reads the drop
 * counts and expires stale fragments. Take turns a packet into a datagram for deliver_, after
 * reassembly where it is a fragment. Run wraps the loop so that a stop or a failure ends in one
 * last drop count and one call of on_ended_.
 */
#include "capture/watch/packet_watcher.h"

#include <poll.h>

#include <cerrno>
#include <new>
#include <system_error>

#include "capture/ip_udp/ip_udp.h"
#include "capture/listener/batch_pause.h"
#include "posix/retry_on_eintr.h"

namespace capture {
namespace {

// A socket gives way to the others after this many packets, so none starves them.
constexpr std::size_t kBurst = 256;

}  // namespace

// batch_pause_ is worked out from the member sockets_, since the parameter has been moved from by
// then; this holds only while sockets_ is declared before it. The buffer is 32 slots of 65536
// bytes, 2 MiB.
PacketWatcher::PacketWatcher(std::vector<PacketSocket> sockets, std::uint16_t port,
                             ReceiveCounters& counters, Deliver deliver, Ended on_ended,
                             std::chrono::microseconds batch_pause)
    : sockets_(std::move(sockets)),
      port_(port),
      counters_(counters),
      buffer_(PacketSocket::kMostAtOnce * PacketSocket::kSlotBytes),
      packets_(PacketSocket::kMostAtOnce),
      deliver_(std::move(deliver)),
      on_ended_(std::move(on_ended)),
      batch_pause_(BoundedBatchPause(batch_pause, SmallestReceiveBuffer(sockets_))) {}

void PacketWatcher::Start() {
  thread_.Start([this] { Run(); });
}

PacketWatcher::~PacketWatcher() = default;  // thread_ stops and joins first, being the last member

void PacketWatcher::Stop() {
  thread_.Stop();
}

void PacketWatcher::RequestStop() noexcept {
  thread_.RequestStop();
}

void PacketWatcher::Run() noexcept {
  std::string reason;
  try {
    Watch();
  } catch (const std::system_error& error) {
    reason = "the packet socket failed (" + error.code().message() + ")";
  } catch (const std::bad_alloc&) {
    reason = "out of memory";
  } catch (...) {
    reason = "an unexpected error";
  }
  // The last drops are counted before on_ended_ is called, so the counters are up to date when the
  // owner hears of the end. The reason is still empty if Watch returned because of a stop.
  try {
    ReadKernelDrops();
    on_ended_(reason);
  } catch (...) {
    // Nothing may leave the thread.
  }
}

void PacketWatcher::Watch() {
  std::vector<pollfd> watched = thread_.WaitSet(sockets_);
  constexpr int kDropsTimeoutMs = 250;  // drops and stale fragments are looked at when quiet
  while (!thread_.StopRequested()) {
    const int ready = posix::RetryOnEintr(
        [&] { return ::poll(watched.data(), watched.size(), kDropsTimeoutMs); });
    if (ready < 0) {
      throw std::system_error(errno, std::system_category(), "poll");
    }
    if (ListenerThread::Woken(watched)) {
      return;
    }
    // A poll that timed out counts as empty too, so drops and fragments get their turn without
    // traffic.
    bool ran_empty = ready == 0;
    for (std::size_t i = 0; i < sockets_.size(); ++i) {
      // Entry 0 of the wait set is not a socket, hence the shift by one. Errors count as events,
      // so ReceiveMany meets them and can throw.
      if (watched[i + 1].revents != 0) {
        ran_empty = Drain(sockets_[i]) || ran_empty;
      }
    }
    // One empty socket is enough for the pause; when every ready socket used up its burst, the
    // loop polls again at once.
    if (ran_empty) {
      if (Clock::now() - drops_read_at_ >= kDropsReadInterval) {
        ReadKernelDrops();
      }
      if (batch_pause_ > std::chrono::microseconds::zero()) {
        std::this_thread::sleep_for(batch_pause_);
      }
    }
  }
}

// True when the socket ran empty.
bool PacketWatcher::Drain(PacketSocket& socket) {
  for (std::size_t taken = 0; taken < kBurst;) {
    const std::size_t count = socket.ReceiveMany(buffer_, packets_);
    if (count == 0) {
      return true;
    }
    for (std::size_t i = 0; i < count && !thread_.StopRequested(); ++i) {
      Take(packets_[i]);
    }
    // Full batches of 32 reach the burst of 256 after 8 rounds; the limit is tested between
    // batches, so uneven ones may overshoot it by up to 31.
    taken += count;
  }
  return false;
}

void PacketWatcher::Take(const TakenPacket& packet) {
  if (packet.truncated) {
    counters_.CountTooLong();
    return;
  }
  std::span<const std::uint8_t> whole = packet.bytes;
  if (packet.ether_type == kEtherTypeIpv4 && Ipv4Reassembly::IsFragment(whole)) {
    // Nothing comes back until the datagram is complete, so earlier fragments end here and are not
    // counted as datagrams.
    const auto rebuilt = reassembly_.Add(whole, packet.receive_time_ns);
    if (!rebuilt) {
      return;
    }
    whole = *rebuilt;
  }
  const IpUdp udp = FindUdpInIpPacket(packet.ether_type, whole);
  if (udp.kind != IpUdp::Kind::kUdp || udp.destination_port != port_) {
    return;  // a later fragment let through by the filter, from another port's datagram
  }
  counters_.CountDatagram(udp.payload.size());
  try {
    deliver_(ReceivedDatagram{.bytes = udp.payload,
                              .sender = {udp.source, udp.source_port},
                              .receive_time_ns = packet.receive_time_ns});
  } catch (...) {
    // That datagram's lines only are lost.
  }
}

void PacketWatcher::ReadKernelDrops() {
  drops_read_at_ = Clock::now();
  for (PacketSocket& socket : sockets_) {
    if (const std::uint64_t drops = socket.TakeKernelDrops(); drops > 0) {
      counters_.CountKernelDrops(drops);
    }
  }
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  // Packets are stamped in UTC nanoseconds, so their age needs the real-time clock; the steady
  // clock used for the read interval has another zero point.
  reassembly_.Expire(std::int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec);
}

}  // namespace capture
