#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <thread>

#include "capture/listener/wake_signal.h"
#include "posix/unique_fd.h"

namespace cli {

// A small HTTP server that answers GET /metrics with the text a callback returns, as the
// Prometheus text format, on a thread of its own. Every other path is 404, every other method
// 405. It serves GET only and is bounded against any client: a request announcing a body is
// refused before the body is read, a head is at most 8 KiB in 100 lines, each connection has 5 s
// in all, and one thread serves every connection, so a slow client never holds up another.
class MetricsEndpoint {
 public:
  // Called once per scrape, on the server's thread.
  using Render = std::function<std::string()>;

  static constexpr const char* kDefaultAddress = "127.0.0.1";

  // Listens on address (a numeric IPv4 or IPv6 address) and port (0: a free port the system
  // picks; Port() tells which). Throws std::invalid_argument for an address that is not a
  // numeric IP address and std::system_error when the port cannot be had, e.g. in use.
  explicit MetricsEndpoint(Render render, const std::string& address = kDefaultAddress,
                           std::uint16_t port = 0);
  ~MetricsEndpoint();  // Stop()
  MetricsEndpoint(const MetricsEndpoint&) = delete;
  MetricsEndpoint& operator=(const MetricsEndpoint&) = delete;

  const std::string& Address() const { return address_; }
  std::uint16_t Port() const { return port_; }
  // "127.0.0.1:9100" or "[::1]:9100".
  std::string Authority() const;

  // Closes the listening socket and every connection at once, whatever the clients do, and
  // joins the thread. Safe to call more than once.
  void Stop();

 private:
  void Serve() noexcept;

  std::string address_;
  Render render_;
  posix::UniqueFd listening_;
  std::uint16_t port_ = 0;
  capture::WakeSignal stop_;
  std::thread thread_;  // last: starts once every member above is ready
};

}  // namespace cli
