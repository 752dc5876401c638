#include "cli/datagram_forwarder.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "cli/forward_figures_text.h"
#include "cli/ipv4_udp_packet.h"

namespace cli {
namespace {

// Room for a burst of copies while the network takes them; the kernel may grant less.
constexpr int kSendBufferBytes = 4 * 1024 * 1024;

struct SocketAddress {
  sockaddr_storage storage{};
  socklen_t length = 0;
};

SocketAddress SocketAddressOf(const IpAddress& address, std::uint16_t port) {
  SocketAddress out;
  if (address.family == AF_INET) {
    auto* v4 = reinterpret_cast<sockaddr_in*>(&out.storage);
    v4->sin_family = AF_INET;
    v4->sin_port = htons(port);
    std::memcpy(&v4->sin_addr, address.bytes.data(), sizeof v4->sin_addr);
    out.length = sizeof *v4;
  } else {
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&out.storage);
    v6->sin6_family = AF_INET6;
    v6->sin6_port = htons(port);
    std::memcpy(&v6->sin6_addr, address.bytes.data(), sizeof v6->sin6_addr);
    out.length = sizeof *v6;
  }
  return out;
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
  // IPPROTO_RAW: the copy's own IPv4 header goes out as built (IP_HDRINCL implied).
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

Ipv4UdpEnd Ipv4EndOf(const IpAddress& address, std::uint16_t port) {
  Ipv4UdpEnd end;
  std::copy_n(address.bytes.begin(), 4, end.address.begin());
  end.port = port;
  return end;
}

}  // namespace

struct DatagramForwarder::Route {
  ForwardDestination destination;
  SocketAddress to;
  posix::UniqueFd socket;
  std::atomic<std::uint64_t> forwarded = 0;
  std::atomic<std::uint64_t> failed = 0;
};

DatagramForwarder::DatagramForwarder(std::vector<ForwardDestination> destinations, bool keep_source)
    : keep_source_(keep_source) {
  for (ForwardDestination& destination : destinations) {
    if (keep_source && destination.address.family != AF_INET) {
      throw std::runtime_error("--forward " + destination.typed +
                               ": --forward-from-source sends IPv4 copies only, to IPv4 "
                               "destinations");
    }
    auto route = std::make_unique<Route>();
    route->to = SocketAddressOf(destination.address, destination.port);
    route->socket = OpenSocket(destination, keep_source);
    any_filter_ = any_filter_ || destination.from.has_value();
    route->destination = std::move(destination);
    routes_.push_back(std::move(route));
  }
}

DatagramForwarder::~DatagramForwarder() = default;

std::unique_ptr<DatagramForwarder> DatagramForwarder::ForListen(const ListenOptions& options) {
  if (options.forward.empty()) {
    return nullptr;
  }
  std::vector<ForwardDestination> destinations =
      ResolveForwardTargets(options.forward, options.forward_from_source);
  RefuseForwardLoops(destinations, options.port, LocalIpAddresses());
  return std::make_unique<DatagramForwarder>(std::move(destinations), options.forward_from_source);
}

void DatagramForwarder::Forward(const ReceivedDatagram& datagram) noexcept {
  // The exporter's address is read only when a filter or the raw copy needs it.
  IpAddress exporter;
  if (any_filter_ || keep_source_) {
    exporter = IpAddress::FromText(datagram.peer).value_or(IpAddress{});
    if (keep_source_ && exporter.family != AF_INET) {
      not_ipv4_.store(not_ipv4_.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    }
  }
  for (const std::unique_ptr<Route>& route : routes_) {
    if (route->destination.from && !route->destination.from->Contains(exporter)) {
      continue;
    }
    std::atomic<std::uint64_t>& count =
        Send(*route, datagram, exporter) ? route->forwarded : route->failed;
    count.store(count.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
  }
}

bool DatagramForwarder::Send(Route& route, const ReceivedDatagram& datagram,
                             const IpAddress& exporter) noexcept {
  if (keep_source_) {
    return SendKeepingSource(route, datagram, exporter);
  }
  const ssize_t sent = ::sendto(
      route.socket.Get(), datagram.bytes.data(), datagram.bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL,
      reinterpret_cast<const sockaddr*>(&route.to.storage), route.to.length);
  return sent == static_cast<ssize_t>(datagram.bytes.size());
}

bool DatagramForwarder::SendKeepingSource(Route& route, const ReceivedDatagram& datagram,
                                          const IpAddress& exporter) noexcept {
  // An IPv6 exporter has no IPv4 address to keep: EndText says so.
  if (exporter.family != AF_INET) {
    return false;
  }
  try {
    if (!BuildIpv4UdpPacket(Ipv4EndOf(exporter, datagram.peer_port),
                            Ipv4EndOf(route.destination.address, route.destination.port),
                            datagram.bytes, packet_)) {
      return false;
    }
  } catch (const std::bad_alloc&) {
    return false;
  }
  const ssize_t sent =
      ::sendto(route.socket.Get(), packet_.data(), packet_.size(), MSG_DONTWAIT | MSG_NOSIGNAL,
               reinterpret_cast<const sockaddr*>(&route.to.storage), route.to.length);
  return sent == static_cast<ssize_t>(packet_.size());
}

std::vector<ForwardFigures> DatagramForwarder::Figures() const {
  std::vector<ForwardFigures> figures;
  for (const std::unique_ptr<Route>& route : routes_) {
    figures.push_back({route->destination.AddressText(),
                       route->destination.from ? route->destination.from->Text() : std::string(),
                       route->forwarded.load(std::memory_order_relaxed),
                       route->failed.load(std::memory_order_relaxed)});
  }
  return figures;
}

std::string DatagramForwarder::EndText() const {
  std::string text = ForwardFailureText(Figures());
  if (const std::uint64_t not_ipv4 = not_ipv4_.load(std::memory_order_relaxed); not_ipv4 > 0) {
    text += "ambrel: " + std::to_string(not_ipv4) +
            " datagrams of IPv6 exporters were not forwarded: --forward-from-source keeps IPv4 "
            "exporters' addresses only\n";
  }
  return text;
}

std::string DatagramForwarder::StartText() const {
  std::string text;
  for (const std::unique_ptr<Route>& route : routes_) {
    const ForwardDestination& destination = route->destination;
    text += "ambrel: forwarding ";
    text += destination.from ? "datagrams from " + destination.from->Text() : "every datagram";
    text += " to " + destination.AddressText();
    if (destination.AddressText() != destination.typed.substr(0, destination.typed.find(','))) {
      text += " (" + destination.typed.substr(0, destination.typed.find(',')) + ")";
    }
    text +=
        keep_source_ ? ", with the exporter's address as source\n" : ", from this host's address\n";
  }
  return text;
}

}  // namespace cli
