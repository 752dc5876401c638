#include "tools/load_sender.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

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

// The exporter's uptime at the first datagram: an hour, so First and Last stay positive.
constexpr std::uint32_t kUptimeAtStartMs = 3'600'000;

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

// false when the port was found closed; the datagram was not sent then.
bool SendDatagram(int fd, const std::vector<std::uint8_t>& datagram) {
  const ssize_t sent =
      posix::RetryOnEintr([&] { return ::send(fd, datagram.data(), datagram.size(), 0); });
  if (sent < 0 && errno == ECONNREFUSED) {
    return false;
  }
  if (sent < 0) {
    throw std::system_error(errno, std::system_category(), "send");
  }
  return true;
}

Clock::time_point Due(Clock::time_point start, std::uint64_t index, double rate) {
  return start + std::chrono::duration_cast<Clock::duration>(
                     std::chrono::duration<double>(static_cast<double>(index) / rate));
}

std::uint32_t UptimeMs(Clock::time_point start) {
  const auto since_start =
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
  return kUptimeAtStartMs + static_cast<std::uint32_t>(since_start.count());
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
  ExportLoad load(options.version, options.records_per_datagram);
  LoadResult result;
  const Clock::time_point start = Clock::now();
  for (std::uint64_t i = 0; i < options.datagrams && !stop.stop_requested(); ++i) {
    if (options.rate > 0 && !WaitUnlessStopped(Due(start, i, options.rate), stop)) {
      break;
    }
    const std::vector<std::uint8_t> datagram =
        load.Next(UptimeMs(start), std::chrono::system_clock::now());
    if (!SendDatagram(socket.Get(), datagram)) {
      ++result.refused;
      continue;
    }
    ++result.datagrams;
    result.records += static_cast<std::uint64_t>(options.records_per_datagram);
    result.bytes += datagram.size();
  }
  result.elapsed = Clock::now() - start;
  return result;
}

}  // namespace nf5
