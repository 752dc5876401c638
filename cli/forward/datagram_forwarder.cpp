/*
 * Copies received datagrams to the destinations that take their exporter, with the work split over
 * two threads. Forward, on the receiving thread, only queues the datagram; on the relay's thread
 * Copy adds it to each matching route and SendWaiting then lets the routes send what they
 * gathered. The list of routes is fixed at construction, so both threads walk it without a lock.
 * Copies that fail are counted, and the text methods turn those counts into messages.
 */
#include "cli/forward/datagram_forwarder.h"

#include <netinet/in.h>

#include <algorithm>
#include <utility>

#include "capture/ip_udp/udp_header.h"
#include "cli/forward/forward_figures_text.h"

namespace cli {
namespace {

// A separate load and store lose no counts only while one thread writes the counter: the receiving
// thread for not_queued_, the forwarding thread for other_version_.
void CountOne(std::atomic<std::uint64_t>& count) {
  count.store(count.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
}

}  // namespace

DatagramForwarder::DatagramForwarder(std::vector<ForwardDestination> destinations, bool keep_source,
                                     std::size_t waiting_bytes)
    : keep_source_(keep_source),
      routes_(OpenRoutes(std::move(destinations), keep_source)),
      any_filter_(std::ranges::any_of(
          routes_, [](const auto& route) { return route->Destination().from.has_value(); })),
      relay_({.handle = [this](const capture::ReceivedDatagram& datagram) { Copy(datagram); },
              .tick =
                  [this] {
                    SendWaiting();
                    return DatagramRelay::Clock::time_point::max();
                  },
              .end = [this] { SendWaiting(); }},
             waiting_bytes) {}

// Members are destroyed in reverse order, so relay_ goes first, while the routes and counters its
// callbacks use still exist.
DatagramForwarder::~DatagramForwarder() = default;

std::vector<std::unique_ptr<ForwardRoute>> DatagramForwarder::OpenRoutes(
    std::vector<ForwardDestination> destinations, bool keep_source) {
  std::vector<std::unique_ptr<ForwardRoute>> routes;
  for (ForwardDestination& destination : destinations) {
    routes.push_back(std::make_unique<ForwardRoute>(std::move(destination), keep_source));
  }
  return routes;
}

std::unique_ptr<DatagramForwarder> DatagramForwarder::ForListen(const ListenOptions& options) {
  if (options.forward.empty()) {
    return nullptr;
  }
  std::vector<ForwardDestination> destinations =
      ResolveForwardTargets(options.forward, options.forward_from_source);
  // Needs the resolved addresses, since a host name may turn out to mean this host; a refusal here
  // comes before any socket is opened.
  RefuseForwardLoops(destinations, options.port, LocalIpAddresses());
  return std::make_unique<DatagramForwarder>(std::move(destinations), options.forward_from_source);
}

void DatagramForwarder::Forward(const capture::ReceivedDatagram& datagram) noexcept {
  if (relay_.TryPush(datagram)) {
    return;
  }
  // Only while the forwarding thread is that far behind: these copies are lost, and said so.
  CountOne(not_queued_);
  const IpAddress exporter = ExporterOf(datagram);
  // not_queued_ rises once per datagram, the routes' failures once per copy: with three routes of
  // which two take the exporter, by 1 and by 1 on each of the two. Copy calls CountFailed from the
  // forwarding thread too, so that count has two writers.
  for (const std::unique_ptr<ForwardRoute>& route : routes_) {
    if (route->Takes(exporter)) {
      route->CountFailed();
    }
  }
}

// The exporter's address is read only when a filter or the raw copy needs it.
IpAddress DatagramForwarder::ExporterOf(const capture::ReceivedDatagram& datagram) const noexcept {
  if (!any_filter_ && !keep_source_) {
    // The empty address reaches Takes only when no route has a filter to compare it with.
    return {};
  }
  const netflow::IpAddress& sender = datagram.sender.address;
  return {.family = sender.is_ipv6 ? AF_INET6 : AF_INET, .bytes = sender.bytes};
}

// The forwarding thread: the datagram's bytes stay in the queue until SendWaiting.
void DatagramForwarder::Copy(const capture::ReceivedDatagram& datagram) noexcept {
  const IpAddress exporter = ExporterOf(datagram);
  // Summed once per datagram and shared by all its raw copies, instead of once per destination.
  const std::uint32_t payload_sum = keep_source_ ? capture::ChecksumSum(datagram.bytes) : 0;
  for (const std::unique_ptr<ForwardRoute>& route : routes_) {
    if (!route->Takes(exporter)) {
      continue;
    }
    if (!keep_source_) {
      route->Add(datagram.bytes);
    } else if (exporter.family == route->Destination().address.family) {
      route->AddFrom(exporter, datagram.sender.port, datagram.bytes, payload_sum);
    } else {
      // The exporter's address does not fit a packet of the destination's version: EndText says
      // so.
      route->CountFailed();
      CountOne(other_version_);
    }
  }
}

void DatagramForwarder::SendWaiting() noexcept {
  for (const std::unique_ptr<ForwardRoute>& route : routes_) {
    route->Send();
  }
}

std::vector<ForwardFigures> DatagramForwarder::Figures() const {
  std::vector<ForwardFigures> figures;
  for (const std::unique_ptr<ForwardRoute>& route : routes_) {
    const ForwardDestination& destination = route->Destination();
    figures.push_back({destination.AddressText(),
                       destination.from ? destination.from->Text() : std::string(),
                       route->Forwarded(), route->Failed()});
  }
  return figures;
}

std::string DatagramForwarder::EndText() const {
  std::string text = ForwardFailureText(Figures());
  // These datagrams and copies are already among the routes' failures above; the lines give the
  // reason, not further losses. The totals are final only after Finish.
  if (const std::uint64_t not_queued = not_queued_.load(std::memory_order_relaxed);
      not_queued > 0) {
    text += "ambrel: " + std::to_string(not_queued) +
            " datagrams were not forwarded: they came faster than the copies could be sent\n";
  }
  if (const std::uint64_t other_version = other_version_.load(std::memory_order_relaxed);
      other_version > 0) {
    text += "ambrel: " + std::to_string(other_version) +
            " copies were not sent: with --forward-from-source a copy keeps its exporter's "
            "address, so it goes only to destinations of the same IP version\n";
  }
  return text;
}

std::string DatagramForwarder::StartText() const {
  std::string text;
  for (const std::unique_ptr<ForwardRoute>& route : routes_) {
    const ForwardDestination& destination = route->Destination();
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
