/*
 * Encodes NetFlow v9 and IPFIX headers field by field in big-endian order, through Put16 and
 * Put32, and appends a body of zeros. Nothing checks the header values, so a test can state a
 * count or length that does not match the body.
 */
#include "tests/support/export_datagrams.h"

namespace test_support {
namespace {

void Put16(std::vector<std::uint8_t>& out, std::uint16_t value) {
  out.push_back(static_cast<std::uint8_t>(value >> 8));
  out.push_back(static_cast<std::uint8_t>(value));
}

void Put32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  Put16(out, static_cast<std::uint16_t>(value >> 16));
  Put16(out, static_cast<std::uint16_t>(value));
}

}  // namespace

std::vector<std::uint8_t> EncodeV9(const V9Header& header, std::size_t body_bytes) {
  std::vector<std::uint8_t> out;
  Put16(out, 9);
  Put16(out, header.count);
  Put32(out, header.uptime_ms);
  Put32(out, header.unix_secs);
  Put32(out, header.sequence);
  Put32(out, header.source_id);
  out.resize(out.size() + body_bytes);
  return out;
}

std::vector<std::uint8_t> EncodeIpfix(const IpfixHeader& header, std::size_t body_bytes) {
  constexpr std::size_t kHeaderSize = 16;
  std::vector<std::uint8_t> out;
  Put16(out, 10);
  // Unless overridden, the length covers header and body: 4 body bytes give 20.
  Put16(out, header.length.value_or(static_cast<std::uint16_t>(kHeaderSize + body_bytes)));
  Put32(out, header.export_time);
  Put32(out, header.sequence);
  Put32(out, header.domain);
  out.resize(out.size() + body_bytes);
  return out;
}

}  // namespace test_support
