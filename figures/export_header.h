#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <variant>

// What the header of a NetFlow v5, v9 or IPFIX export datagram, or of an sFlow v5 datagram, says,
// read without decoding the sets or samples that follow it.
namespace figures {

enum class ExportVersion : std::uint8_t { kV5, kV9, kIpfix, kSflow5 };
inline constexpr std::size_t kExportVersionCount = 4;

// Why a datagram is not a well-formed export at header level.
enum class Malformation : std::uint8_t {
  kTooShort,        // shorter than its version's header, or than the version field itself
  kUnknownVersion,  // not 5, 9 or 10
  kLengthMismatch,  // v5: not 24 + 48 * count bytes; IPFIX: not the length its header states,
                    // zero padding after it aside
};
inline constexpr std::size_t kMalformationCount = 3;

struct ExportHeader {
  ExportVersion version = ExportVersion::kV5;
  // v5 and v9: the header's record count; sFlow: its sample count. IPFIX has none: 0.
  std::uint32_t header_records = 0;
  // v5: flows before this datagram; v9 and sFlow: datagrams; IPFIX: data records before this
  // message.
  std::uint32_t sequence = 0;
  // What keeps sequences apart: v5 engine type and id (type << 8 | id), v9 source ID, IPFIX
  // observation domain ID, sFlow sub-agent ID.
  std::uint32_t stream_id = 0;
  // v5, v9 and sFlow: milliseconds since the exporter's boot when it sent the datagram.
  std::optional<std::uint32_t> uptime_ms;
  // The exporter's clock when it sent the datagram, nanoseconds since 1970 UTC; sFlow has none: 0.
  std::int64_t export_time_ns = 0;
  // v5: the raw sampling_interval field (2 bits of mode, 14 of interval).
  std::optional<std::uint16_t> v5_sampling;
  // v5 with records: SysUptime minus the newest record's Last, in milliseconds (32-bit wrap).
  std::optional<std::int32_t> v5_export_delay_ms;
};

std::variant<ExportHeader, Malformation> ReadExportHeader(std::span<const std::uint8_t> datagram);

// v9 and sFlow sequence numbers count datagrams; v5 and IPFIX ones count records.
constexpr bool CountsDatagrams(ExportVersion version) {
  return version == ExportVersion::kV9 || version == ExportVersion::kSflow5;
}

// The v5 sampling field split into its 2-bit mode and 14-bit interval.
struct V5Sampling {
  std::uint8_t mode = 0;  // 0 none, 1 deterministic, 2 random
  std::uint16_t interval = 0;
  friend bool operator==(const V5Sampling&, const V5Sampling&) = default;
};
constexpr V5Sampling DecodeV5Sampling(std::uint16_t field) {
  return {static_cast<std::uint8_t>(field >> 14), static_cast<std::uint16_t>(field & 0x3FFF)};
}

}  // namespace figures
