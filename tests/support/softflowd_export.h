#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/flow_datagram.h"

namespace test_support {

// One direction of a flow in the capture, as an exporter counts it (bytes: IP lengths).
struct CapturedFlow {
  std::string source;
  std::string destination;
  std::uint16_t source_port = 0;
  std::uint16_t destination_port = 0;
  std::uint8_t protocol = 0;
  std::uint64_t packets = 0;
  std::uint64_t bytes = 0;
  friend bool operator==(const CapturedFlow&, const CapturedFlow&) = default;
  friend auto operator<=>(const CapturedFlow&, const CapturedFlow&) = default;
};

struct FlowCapture {
  std::filesystem::path pcap;
  std::vector<CapturedFlow> flows;  // sorted
};

// Writes a small capture of TCP and UDP flows over IPv4 and IPv6 into `dir`, with Debian's
// python3 and scapy.
FlowCapture MakeFlowCapture(const std::filesystem::path& dir);

// Replays `pcap` through Debian's softflowd as NetFlow `version` (5, 9 or 10) to 127.0.0.1:port
// and returns once it has exported every flow and exited. softflowd keeps its pid file and
// control socket in `dir`. Throws std::runtime_error when it does not finish.
void RunSoftflowd(const std::filesystem::path& pcap, std::uint16_t port, int version,
                  const std::filesystem::path& dir);

// Replays `pcap` through Debian's softflowd as NetFlow `version` (5, 9 or 10) to a socket of
// ours on 127.0.0.1 and returns the datagrams that arrived, in order. softflowd keeps its pid
// file and control socket in `dir`. Throws std::runtime_error when it does not finish.
std::vector<Bytes> ExportWithSoftflowd(const std::filesystem::path& pcap, int version,
                                       const std::filesystem::path& dir);

}  // namespace test_support
