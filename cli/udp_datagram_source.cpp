/*
 * Runs a UDP server on one binding and passes each datagram it reads to the deliver callback, with
 * its sender and the wall-clock time taken at that moment.
 */
#include "cli/udp_datagram_source.h"

#include <time.h>

#include <utility>

namespace cli {
namespace {

std::int64_t UtcNanosecondsNow() {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  return std::int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
}

}  // namespace

UdpDatagramSource::UdpDatagramSource(const std::string& bind, std::uint16_t port, Deliver deliver)
    : deliver_(std::move(deliver)) {
  capture::UdpBinding& binding = server_.AddBinding();
  binding.IP = bind;
  binding.Port = port;
  server_.SetOnUDPRead([this](capture::UdpServer&, std::span<const std::uint8_t> data,
                              capture::UdpBinding& receiver) {
    deliver_(ReceivedDatagram{data, receiver.PeerIP, receiver.PeerPort, UtcNanosecondsNow()});
  });
  // The binding and the read handler are set up first, so no datagram is read before there is a
  // handler.
  server_.SetActive(true);
  port_ = server_.BoundPort();
}

void UdpDatagramSource::Stop() {
  server_.SetActive(false);
}

}  // namespace cli
