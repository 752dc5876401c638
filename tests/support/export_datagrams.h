#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

// NetFlow v9 and IPFIX export datagrams with a real header and a zero-filled body, for tests
// that judge headers only. NetFlow v5 datagrams come from tools/netflow_v5_writer.h.
namespace test_support {

struct V9Header {
  std::uint16_t count = 1;
  std::uint32_t uptime_ms = 0;
  std::uint32_t unix_secs = 0;
  std::uint32_t sequence = 0;
  std::uint32_t source_id = 0;
};

struct IpfixHeader {
  std::uint32_t export_time = 0;
  std::uint32_t sequence = 0;
  std::uint32_t domain = 0;
  std::optional<std::uint16_t> length = std::nullopt;  // unset: the datagram's true length
};

// A 20-byte v9 header followed by body_bytes zero bytes.
std::vector<std::uint8_t> EncodeV9(const V9Header& header, std::size_t body_bytes = 0);
// A 16-byte IPFIX header followed by body_bytes zero bytes.
std::vector<std::uint8_t> EncodeIpfix(const IpfixHeader& header, std::size_t body_bytes = 0);

}  // namespace test_support
