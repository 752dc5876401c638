#include "tools/load_sender.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "posix/retry_on_eintr.h"
#include "posix/unique_fd.h"
#include "tools/export_load.h"

namespace nf5 {
namespace {

using Clock = std::chrono::steady_clock;

// The exporter's uptime at the first datagram: an hour more than the spread, so every flow
// start lies after the exporter's boot.
constexpr std::uint32_t kUptimeBeyondSpreadMs = 3'600'000;
// Datagrams handed to the kernel in one sendmmsg.
constexpr std::size_t kBatch = 64;

void CheckOptions(const LoadOptions& options) {
  if (options.port == 0) {
    throw std::invalid_argument("the destination port must be 1 to 65535");
  }
  if (options.records_per_datagram < 1 || options.records_per_datagram > kMostRecordsPerDatagram) {
    throw std::invalid_argument("records per datagram must be 1 to 99");
  }
  if (!std::isfinite(options.rate) || options.rate < 0) {
    throw std::invalid_argument("the rate must be 0 (as fast as possible) or datagrams per second");
  }
  if (options.spread_ms > kLongestSpreadMs) {
    throw std::invalid_argument("the spread of flow starts must be 0 to 86400 seconds");
  }
  if (options.burst < 1 || options.burst > kLargestBurst) {
    throw std::invalid_argument("the burst must be 1 to 1000000 datagrams");
  }
}

// Connected, so a closed port shows as ECONNREFUSED on a later send instead of going unnoticed.
posix::UniqueFd ConnectedSocket(const IPv4& address, std::uint16_t port) {
  posix::UniqueFd socket(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  if (!socket.Valid()) {
    throw std::system_error(errno, std::system_category(), "socket");
  }
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(port);
  std::memcpy(&to.sin_addr, address.data(), address.size());
  if (::connect(socket.Get(), reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0) {
    throw std::system_error(errno, std::system_category(), "connect");
  }
  return socket;
}

// Up to kBatch datagrams, built in place and sent with one sendmmsg; the buffers and message
// headers are kept, so sending allocates nothing once every buffer has grown to its size.
class DatagramBatch {
 public:
  DatagramBatch() : buffers_(kBatch), iovecs_(kBatch), messages_(kBatch) {}

  std::vector<std::uint8_t>& Buffer(std::size_t index) { return buffers_[index]; }

  // Sends the first `count` buffers. A datagram refused because the port was found closed
  // (ECONNREFUSED) is counted as refused and not sent; the others are counted as sent.
  void Send(int fd, std::size_t count, std::uint64_t records_each, LoadResult& result) {
    for (std::size_t i = 0; i < count; ++i) {
      iovecs_[i] = {buffers_[i].data(), buffers_[i].size()};
      messages_[i] = {};
      messages_[i].msg_hdr.msg_iov = &iovecs_[i];
      messages_[i].msg_hdr.msg_iovlen = 1;
    }
    std::size_t next = 0;
    while (next < count) {
      const int sent = posix::RetryOnEintr(
          [&] { return ::sendmmsg(fd, &messages_[next], static_cast<unsigned>(count - next), 0); });
      if (sent < 0 && errno == ECONNREFUSED) {
        ++result.refused;
        ++next;
        continue;
      }
      if (sent < 0) {
        throw std::system_error(errno, std::system_category(), "sendmmsg");
      }
      for (std::size_t i = next; i < next + static_cast<std::size_t>(sent); ++i) {
        ++result.datagrams;
        result.records += records_each;
        result.bytes += buffers_[i].size();
      }
      next += static_cast<std::size_t>(sent);
    }
  }

 private:
  std::vector<std::vector<std::uint8_t>> buffers_;
  std::vector<iovec> iovecs_;
  std::vector<mmsghdr> messages_;
};

Clock::time_point Due(Clock::time_point start, std::uint64_t index, double rate) {
  return start + std::chrono::duration_cast<Clock::duration>(
                     std::chrono::duration<double>(static_cast<double>(index) / rate));
}

std::uint32_t UptimeMs(Clock::time_point start, std::uint32_t at_start_ms) {
  const auto since_start =
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
  return at_start_ms + static_cast<std::uint32_t>(since_start.count());
}

// The end of the datagrams due by now: whole bursts, burst k due at start + k * burst / rate.
std::uint64_t DueEnd(const LoadOptions& options, Clock::time_point start) {
  if (options.rate == 0) {
    return options.datagrams;
  }
  const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
  const double bursts_due = std::floor(elapsed * options.rate / static_cast<double>(options.burst));
  const double due_end = (bursts_due + 1) * static_cast<double>(options.burst);
  return due_end >= static_cast<double>(options.datagrams) ? options.datagrams
                                                           : static_cast<std::uint64_t>(due_end);
}

// Sleeps until `due`; a stop request ends the wait at once (false), however slow the rate.
bool WaitUnlessStopped(Clock::time_point due, std::stop_token stop) {
  std::mutex mutex;
  std::condition_variable_any never_notified;
  std::unique_lock lock(mutex);
  never_notified.wait_until(lock, stop, due, [] { return false; });
  return !stop.stop_requested();
}

}  // namespace

double LoadResult::DatagramsPerSecond() const {
  const double seconds = std::chrono::duration<double>(elapsed).count();
  return seconds > 0 ? static_cast<double>(datagrams) / seconds : 0;
}

double LoadResult::RecordsPerSecond() const {
  const double seconds = std::chrono::duration<double>(elapsed).count();
  return seconds > 0 ? static_cast<double>(records) / seconds : 0;
}

IPv4 DestinationAddress(const std::string& address) {
  IPv4 bytes{};
  if (address.find('\0') != std::string::npos ||
      ::inet_pton(AF_INET, address.c_str(), bytes.data()) != 1) {
    throw std::invalid_argument("not an IPv4 address in dotted-quad form: \"" + address + "\"");
  }
  return bytes;
}

LoadResult SendNetflowLoad(const LoadOptions& options, std::stop_token stop) {
  CheckOptions(options);
  const posix::UniqueFd socket = ConnectedSocket(DestinationAddress(options.address), options.port);
  ExportLoad load(options.version, options.records_per_datagram, options.seed, options.spread_ms);
  const std::uint32_t uptime_at_start_ms = options.spread_ms + kUptimeBeyondSpreadMs;
  const auto records_each = static_cast<std::uint64_t>(options.records_per_datagram);
  DatagramBatch batch;
  LoadResult result;
  const Clock::time_point start = Clock::now();
  std::uint64_t next = 0;
  while (next < options.datagrams && !stop.stop_requested()) {
    const std::uint64_t due_end = DueEnd(options, start);
    if (due_end <= next) {
      if (!WaitUnlessStopped(Due(start, next, options.rate), stop)) {
        break;
      }
      continue;
    }
    // Everything due goes out back to back, a batch to a system call.
    while (next < due_end && !stop.stop_requested()) {
      const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(kBatch, due_end - next));
      const std::uint32_t uptime_ms = UptimeMs(start, uptime_at_start_ms);
      const auto now = std::chrono::system_clock::now();
      for (std::size_t i = 0; i < count; ++i) {
        load.NextInto(batch.Buffer(i), uptime_ms, now);
      }
      batch.Send(socket.Get(), count, records_each, result);
      next += count;
    }
  }
  result.elapsed = Clock::now() - start;
  return result;
}

}  // namespace nf5
