#include "cli/metrics_endpoint.h"

#include <arpa/inet.h>
#include <httplib.h>
#include <sys/socket.h>

#include <cerrno>
#include <chrono>
#include <stdexcept>
#include <system_error>
#include <utility>

namespace cli {
namespace {

constexpr const char* kExpositionType = "text/plain; version=0.0.4; charset=utf-8";
// Scrapes are small and rare: two workers, and no client may hold a worker for long. A stop
// waits for the workers, so connections are not kept open between scrapes either.
constexpr std::size_t kWorkers = 2;
constexpr time_t kTimeoutSeconds = 3;

bool IsIpv6(const std::string& address) {
  in6_addr v6{};
  return inet_pton(AF_INET6, address.c_str(), &v6) == 1;
}

void RequireNumericAddress(const std::string& address) {
  in_addr v4{};
  if (inet_pton(AF_INET, address.c_str(), &v4) != 1 && !IsIpv6(address)) {
    throw std::invalid_argument("not a numeric IP address: \"" + address + "\"");
  }
}

// The library's default shares the port with any other process (SO_REUSEPORT); a second
// instance must fail to bind instead of receiving half the scrapes.
void ExclusiveSocketOptions(int fd) {
  const int yes = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
}

void Serve(const MetricsEndpoint::Render& render, httplib::Response& response) {
  try {
    response.set_content(render(), kExpositionType);
  } catch (const std::exception& error) {
    response.status = 500;
    response.set_content(std::string(error.what()) + "\n", "text/plain; charset=utf-8");
  }
}

}  // namespace

MetricsEndpoint::MetricsEndpoint(Render render, const std::string& address, std::uint16_t port)
    : address_(address), server_(std::make_unique<httplib::Server>()) {
  RequireNumericAddress(address_);
  server_->new_task_queue = [] { return new httplib::ThreadPool(kWorkers); };
  server_->set_socket_options(ExclusiveSocketOptions);
  server_->set_read_timeout(kTimeoutSeconds, 0);
  server_->set_write_timeout(kTimeoutSeconds, 0);
  server_->set_keep_alive_max_count(1);
  server_->Get("/metrics",
               [render = std::move(render)](const httplib::Request&, httplib::Response& response) {
                 Serve(render, response);
               });
  Bind(port);
  StartListening();
}

MetricsEndpoint::~MetricsEndpoint() {
  Stop();
}

std::string MetricsEndpoint::Authority() const {
  const std::string host = IsIpv6(address_) ? "[" + address_ + "]" : address_;
  return host + ":" + std::to_string(port_);
}

void MetricsEndpoint::Stop() {
  if (!thread_.joinable()) {
    return;
  }
  server_->stop();
  thread_.join();
}

void MetricsEndpoint::Bind(std::uint16_t port) {
  errno = 0;
  const int bound = port == 0 ? server_->bind_to_any_port(address_)
                              : (server_->bind_to_port(address_, port) ? port : -1);
  if (bound <= 0) {
    const int error = errno != 0 ? errno : EADDRNOTAVAIL;
    throw std::system_error(
        error, std::generic_category(),
        "cannot serve metrics on " + address_ + " port " + std::to_string(port));
  }
  port_ = static_cast<std::uint16_t>(bound);
}

void MetricsEndpoint::StartListening() {
  thread_ = std::thread([this] {
    server_->listen_after_bind();
    listen_ended_ = true;
  });
  // stop() only reaches a server that is already listening: wait for that before returning.
  while (!server_->is_running() && !listen_ended_) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

}  // namespace cli
