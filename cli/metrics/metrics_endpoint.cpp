/*
 * Serves one path from a single thread built around poll. The constructor binds and listens on the
 * caller's thread, so a failure throws there, and then starts Serve. Each round of Serve drops
 * expired connections, waits for the stop signal, the listening socket or a client, advances the
 * clients that are ready and accepts new ones last. The connections live inside Serve, so they
 * need no lock; Stop reaches the thread only through the signal.
 */
#include "cli/metrics/metrics_endpoint.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <stdexcept>
#include <system_error>
#include <utility>
#include <vector>

#include "cli/metrics/http_connection.h"
#include "posix/retry_on_eintr.h"

namespace cli {
namespace {

using Clock = HttpConnection::Clock;

constexpr const char* kServedPath = "/metrics";
// Scrapes are small and rare. When this many clients are connected, the one connected longest
// makes room for the newcomer: a crowd of idle connections cannot lock a scrape out.
constexpr std::size_t kMaxConnections = 64;
constexpr int kBacklog = 64;
// A failed accept (out of descriptors) is tried again after this pause instead of at once.
constexpr std::chrono::milliseconds kAcceptPause{100};

// Storage for either family: the family field, read through any, tells whether v4 or v6 is filled
// in.
union SocketAddress {
  sockaddr any;
  sockaddr_in v4;
  sockaddr_in6 v6;
};

bool IsIpv6(const std::string& address) {
  in6_addr v6{};
  return inet_pton(AF_INET6, address.c_str(), &v6) == 1;
}

SocketAddress NumericAddress(const std::string& address, std::uint16_t port) {
  SocketAddress parsed{};
  if (inet_pton(AF_INET, address.c_str(), &parsed.v4.sin_addr) == 1) {
    parsed.v4.sin_family = AF_INET;
    parsed.v4.sin_port = htons(port);
  } else if (inet_pton(AF_INET6, address.c_str(), &parsed.v6.sin6_addr) == 1) {
    parsed.v6.sin6_family = AF_INET6;
    parsed.v6.sin6_port = htons(port);
  } else {
    throw std::invalid_argument("not a numeric IP address: \"" + address + "\"");
  }
  return parsed;
}

// Reads errno, so call it straight after the call that failed.
[[noreturn]] void CannotServe(const std::string& address, std::uint16_t port) {
  throw std::system_error(errno, std::generic_category(),
                          "cannot serve metrics on " + address + " port " + std::to_string(port));
}

// Bound and listening; no SO_REUSEPORT, so a second instance fails to bind instead of receiving
// half the scrapes.
posix::UniqueFd ListeningSocket(const std::string& address, std::uint16_t port) {
  SocketAddress bound = NumericAddress(address, port);
  posix::UniqueFd socket(
      ::socket(bound.any.sa_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!socket.Valid()) {
    CannotServe(address, port);
  }
  // Lets a restarted server bind while connections of the previous one linger in TIME_WAIT.
  const int yes = 1;
  ::setsockopt(socket.Get(), SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  const socklen_t size = bound.any.sa_family == AF_INET ? sizeof bound.v4 : sizeof bound.v6;
  if (::bind(socket.Get(), &bound.any, size) != 0 || ::listen(socket.Get(), kBacklog) != 0) {
    CannotServe(address, port);
  }
  return socket;
}

// Asks the socket rather than trusting the requested port, which may be 0.
std::uint16_t BoundPort(int socket) {
  SocketAddress bound{};
  socklen_t size = sizeof bound;
  if (::getsockname(socket, &bound.any, &size) != 0) {
    throw std::system_error(errno, std::generic_category(), "getsockname");
  }
  return ntohs(bound.any.sa_family == AF_INET ? bound.v4.sin_port : bound.v6.sin6_port);
}

// Milliseconds to the earliest deadline or the end of the accept pause, or -1, wait without limit,
// when there is neither. Rounded up: with 0.4 ms left it gives 1, where 0 would make poll spin
// until the deadline passed.
int PollTimeout(const std::vector<HttpConnection>& connections, Clock::time_point accept_at,
                Clock::time_point now) {
  Clock::time_point next = accept_at > now ? accept_at : Clock::time_point::max();
  for (const HttpConnection& connection : connections) {
    next = std::min(next, connection.Deadline());
  }
  if (next == Clock::time_point::max()) {
    return -1;
  }
  return static_cast<int>(
      std::max<std::int64_t>(0, std::chrono::ceil<std::chrono::milliseconds>(next - now).count()));
}

// Accepts every client waiting. False when accepting failed for want of resources.
bool AcceptWaiting(int listening, std::vector<HttpConnection>& connections) {
  for (;;) {
    posix::UniqueFd client(posix::RetryOnEintr(
        [&] { return ::accept4(listening, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC); }));
    if (!client.Valid()) {
      // ECONNABORTED is a client that left before it was accepted, not a shortage, so it causes no
      // pause; poll reports the socket again if others wait.
      return errno == EAGAIN || errno == EWOULDBLOCK || errno == ECONNABORTED;
    }
    if (connections.size() >= kMaxConnections) {
      connections.erase(connections.begin());  // in order of arrival: the oldest
    }
    connections.emplace_back(std::move(client), Clock::now());
  }
}

}  // namespace

MetricsEndpoint::MetricsEndpoint(Render render, const std::string& address, std::uint16_t port)
    : address_(address),
      render_(std::move(render)),
      listening_(ListeningSocket(address, port)),
      port_(BoundPort(listening_.Get())),
      thread_(&MetricsEndpoint::Serve, this) {}

MetricsEndpoint::~MetricsEndpoint() {
  Stop();
}

std::string MetricsEndpoint::Authority() const {
  // Brackets keep the colons of an IPv6 address apart from the one before the port.
  const std::string host = IsIpv6(address_) ? "[" + address_ + "]" : address_;
  return host + ":" + std::to_string(port_);
}

// The thread is joined before the listening socket is closed, since Serve may still be polling or
// accepting on that descriptor. After the join the thread is no longer joinable, which makes a
// second call return at once.
void MetricsEndpoint::Stop() {
  if (!thread_.joinable()) {
    return;
  }
  stop_.Raise();
  thread_.join();
  listening_.Reset();
}

void MetricsEndpoint::Serve() noexcept {
  std::vector<HttpConnection> connections;
  std::vector<pollfd> watched;
  Clock::time_point accept_at = Clock::time_point::min();
  for (;;) {
    const Clock::time_point now = Clock::now();
    std::erase_if(connections,
                  [&](const HttpConnection& connection) { return connection.Deadline() <= now; });
    // poll skips an entry whose descriptor is -1. During the accept pause this stops a waiting
    // client from waking the loop again and again, while the entry keeps its place, so connections
    // start at index 2.
    watched.assign(
        {{stop_.Fd(), POLLIN, 0}, {now >= accept_at ? listening_.Get() : -1, POLLIN, 0}});
    for (const HttpConnection& connection : connections) {
      watched.push_back({connection.Fd(), connection.Events(), 0});
    }
    const int ready =
        ::poll(watched.data(), watched.size(), PollTimeout(connections, accept_at, now));
    if (ready < 0 && errno != EINTR) {
      return;
    }
    // After a timeout or a signal the entries hold nothing to act on; the next round drops what
    // has expired and computes a new timeout.
    if (ready <= 0) {
      continue;
    }
    if (watched[0].revents != 0) {
      return;  // Stop(): every connection closes with the vector
    }
    // Connections first, by their place in watched, before accepting reorders them.
    std::vector<bool> done(connections.size(), false);
    for (std::size_t i = 0; i < connections.size(); ++i) {
      // Any event counts, not just the one asked for: poll also reports POLLERR and POLLHUP, and
      // the recv or send in Progress then finds out what happened.
      if (watched[i + 2].revents != 0) {
        done[i] = !connections[i].Progress(kServedPath, render_);
      }
    }
    std::size_t index = 0;
    // Relies on the elements being visited once each, in order, so that index keeps step with
    // done.
    std::erase_if(connections, [&](const HttpConnection&) { return done[index++]; });
    if (watched[1].revents != 0 && !AcceptWaiting(listening_.Get(), connections)) {
      // Only accepting pauses; the connections already open are still served meanwhile.
      accept_at = Clock::now() + kAcceptPause;
    }
  }
}

}  // namespace cli
