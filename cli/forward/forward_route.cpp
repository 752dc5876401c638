#include "cli/forward/forward_route.h"

#include <netinet/in.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

namespace cli {
namespace {

// Room for a burst of copies while the network takes them; the kernel may grant less.
constexpr int kSendBufferBytes = 4 * 1024 * 1024;

// A raw socket takes no port: an IPv6 one refuses any above 255, as a protocol number.
socklen_t SocketAddressOf(const IpAddress& address, std::uint16_t port, sockaddr_storage& out) {
  if (address.family == AF_INET) {
    auto* v4 = reinterpret_cast<sockaddr_in*>(&out);
    v4->sin_family = AF_INET;
    v4->sin_port = htons(port);
    std::memcpy(&v4->sin_addr, address.bytes.data(), sizeof v4->sin_addr);
    return sizeof *v4;
  }
  auto* v6 = reinterpret_cast<sockaddr_in6*>(&out);
  v6->sin6_family = AF_INET6;
  v6->sin6_port = htons(port);
  std::memcpy(&v6->sin6_addr, address.bytes.data(), sizeof v6->sin6_addr);
  return sizeof *v6;
}

// This program's file, for the setcap advice.
std::string ProgramPath() {
  std::string path(4096, '\0');
  const ssize_t length = ::readlink("/proc/self/exe", path.data(), path.size());
  path.resize(length > 0 ? static_cast<std::size_t>(length) : 0);
  return path.empty() ? "<program>" : path;
}

posix::UniqueFd OpenSocket(const ForwardDestination& destination, bool keep_source) {
  const int type = SOCK_CLOEXEC | SOCK_NONBLOCK | (keep_source ? SOCK_RAW : SOCK_DGRAM);
  // IPPROTO_RAW: the copy's own IP header goes out as built (IP_HDRINCL, or for IPv6
  // IPV6_HDRINCL, implied).
  posix::UniqueFd socket(
      ::socket(destination.address.family, type, keep_source ? IPPROTO_RAW : IPPROTO_UDP));
  if (socket.Get() < 0) {
    const int error = errno;
    if (keep_source && (error == EPERM || error == EACCES)) {
      throw std::runtime_error(
          "--forward-from-source needs root or CAP_NET_RAW to send copies with the exporter's "
          "address: run as root, or grant it with \"setcap cap_net_raw+ep " +
          ProgramPath() +
          "\"; without --forward-from-source the copies leave from this host's address");
    }
    throw std::runtime_error("--forward " + destination.typed +
                             ": cannot open a socket: " + std::strerror(error));
  }
  // Best effort: a smaller buffer only fails more copies in a burst, and those are counted.
  ::setsockopt(socket.Get(), SOL_SOCKET, SO_SNDBUF, &kSendBufferBytes, sizeof kSendBufferBytes);
  return socket;
}

std::size_t MessageBytes(const msghdr& message) {
  std::size_t bytes = 0;
  for (std::size_t i = 0; i < message.msg_iovlen; ++i) {
    bytes += message.msg_iov[i].iov_len;
  }
  return bytes;
}

}  // namespace

ForwardRoute::ForwardRoute(ForwardDestination destination, bool keep_source)
    : destination_(std::move(destination)) {
  to_length_ = SocketAddressOf(destination_.address, keep_source ? 0 : destination_.port, to_);
  socket_ = OpenSocket(destination_, keep_source);
}

void ForwardRoute::Add(std::span<const std::uint8_t> payload) noexcept {
  parts_[waiting_][0] = {const_cast<std::uint8_t*>(payload.data()), payload.size()};
  Queue(1);
}

void ForwardRoute::AddFrom(const IpAddress& exporter, std::uint16_t exporter_port,
                           std::span<const std::uint8_t> payload,
                           std::uint32_t payload_sum) noexcept {
  std::span<const std::uint8_t> headers;
  bool fits = false;
  if (destination_.address.family == AF_INET) {
    capture::Ipv4UdpEnd from{.port = exporter_port};
    capture::Ipv4UdpEnd to{.port = destination_.port};
    std::copy_n(exporter.bytes.begin(), 4, from.address.begin());
    std::copy_n(destination_.address.bytes.begin(), 4, to.address.begin());
    fits = capture::BuildIpv4UdpHeaders(from, to, payload.size(), payload_sum,
                                        ipv4_headers_[waiting_]);
    headers = ipv4_headers_[waiting_];
  } else {
    const capture::Ipv6UdpEnd from{.address = exporter.bytes, .port = exporter_port};
    const capture::Ipv6UdpEnd to{.address = destination_.address.bytes, .port = destination_.port};
    fits = capture::BuildIpv6UdpHeaders(from, to, payload.size(), payload_sum,
                                        ipv6_headers_[waiting_]);
    headers = ipv6_headers_[waiting_];
  }
  if (!fits) {
    CountFailed();  // larger than one packet
    return;
  }
  parts_[waiting_][0] = {const_cast<std::uint8_t*>(headers.data()), headers.size()};
  parts_[waiting_][1] = {const_cast<std::uint8_t*>(payload.data()), payload.size()};
  Queue(2);
}

void ForwardRoute::Queue(std::size_t parts) noexcept {
  msghdr& message = messages_[waiting_].msg_hdr;
  message = {};
  message.msg_name = &to_;
  message.msg_namelen = to_length_;
  message.msg_iov = parts_[waiting_].data();
  message.msg_iovlen = parts;
  if (++waiting_ == kBatch) {
    Send();
  }
}

void ForwardRoute::Send() noexcept {
  std::uint64_t forwarded = 0;
  std::uint64_t failed = 0;
  for (std::size_t at = 0; at < waiting_;) {
    const int sent = ::sendmmsg(socket_.Get(), messages_.data() + at,
                                static_cast<unsigned>(waiting_ - at), MSG_DONTWAIT | MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) {
      continue;
    }
    if (sent <= 0) {
      // The system did not take the copy at `at` (its send buffer full, no route, too large):
      // it is gone, and the next ones are tried.
      ++failed;
      ++at;
      continue;
    }
    for (const std::size_t end = at + static_cast<std::size_t>(sent); at < end; ++at) {
      const bool whole = messages_[at].msg_len == MessageBytes(messages_[at].msg_hdr);
      ++(whole ? forwarded : failed);
    }
  }
  waiting_ = 0;
  forwarded_.fetch_add(forwarded, std::memory_order_relaxed);
  failed_.fetch_add(failed, std::memory_order_relaxed);
}

}  // namespace cli
