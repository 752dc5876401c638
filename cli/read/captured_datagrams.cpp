/*
 * Pulls frames from a capture until its end, looks for a UDP datagram in each and hands on those
 * that pass the port filter, counting at each stage so that frames >= udp >= datagrams.
 */
#include "cli/read/captured_datagrams.h"

#include "capture/ip_udp/link_layer_udp.h"

namespace cli {
namespace {

void Tally(const capture::IpUdp& found, ReadCounts& counts) {
  if (found.kind == capture::IpUdp::Kind::kFragment) {
    ++counts.fragments;
  } else if (found.kind == capture::IpUdp::Kind::kTruncated) {
    ++counts.truncated;
  }
}

}  // namespace

void ForEachCapturedDatagram(CaptureFile& capture, std::optional<std::uint16_t> port,
                             ReadCounts& counts,
                             const std::function<void(const capture::ReceivedDatagram&)>& take) {
  CapturedFrame frame;
  while (capture.Next(frame)) {
    ++counts.frames;
    const capture::IpUdp found = capture::FindUdpDatagram(capture.LinkType(), frame.bytes);
    Tally(found, counts);
    if (found.kind != capture::IpUdp::Kind::kUdp) {
      continue;
    }
    // Counted before the port filter: a capture with traffic to other ports only ends with udp
    // above zero and datagrams at zero.
    ++counts.udp;
    if (port && found.destination_port != *port) {
      continue;
    }
    ++counts.datagrams;
    take(capture::ReceivedDatagram{.bytes = found.payload,
                                   .sender = {found.source, found.source_port},
                                   .receive_time_ns = frame.time_ns});
  }
}

}  // namespace cli
