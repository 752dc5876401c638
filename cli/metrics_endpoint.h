#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace httplib {
class Server;
}

namespace cli {

// A small HTTP server that answers GET /metrics with the text a callback returns, as the
// Prometheus text format, on a thread of its own. Every other path is 404.
class MetricsEndpoint {
 public:
  // Called once per scrape, on one of the server's threads.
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

  // Closes the listening socket, lets requests under way finish and joins the thread. Safe to
  // call more than once.
  void Stop();

 private:
  void Bind(std::uint16_t port);
  void StartListening();

  std::string address_;
  std::unique_ptr<httplib::Server> server_;
  std::uint16_t port_ = 0;
  std::atomic<bool> listen_ended_ = false;
  std::thread thread_;  // last: starts once every member above is ready
};

}  // namespace cli
