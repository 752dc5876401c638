#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

// The one reader of export headers: what the header of a NetFlow v5, v9 or IPFIX export datagram,
// or of an sFlow v5 datagram, says, and whether the datagram fits it, read without decoding the
// sets or samples that follow. The decoder, the figures, the doctor and the packet view all start
// from it; stricter judgements are built on top.
namespace netflow {

enum class ExportVersion : std::uint8_t { kV5, kV9, kIpfix, kSflow5 };
inline constexpr std::size_t kExportVersionCount = 4;

// Why a datagram is not a well-formed export at header level.
enum class Malformation : std::uint8_t {
  kTooShort,        // shorter than its version's header, or than the version field itself
  kUnknownVersion,  // not 5, 9 or 10, nor sFlow v5
  kLengthMismatch,  // v5: not 24 + 48 * count bytes; IPFIX: not the length its header states,
                    // zero padding after it aside
};
inline constexpr std::size_t kMalformationCount = 3;

// The first two 16-bit words, as the packet line shows them for a datagram of any version.
struct HeaderWords {
  std::uint16_t version = 0;
  std::uint16_t count = 0;
};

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
  // The exporter's clock when it sent the datagram: whole seconds since 1970 UTC, and the same in
  // nanoseconds with v5's residual; sFlow has none: 0.
  std::uint32_t export_seconds = 0;
  std::int64_t export_time_ns = 0;
  // IPFIX: the message length its header states; the others: the datagram's size.
  std::size_t message_bytes = 0;
  // v5: the raw sampling_interval field (2 bits of mode, 14 of interval).
  std::optional<std::uint16_t> v5_sampling;
};

struct ExportHeaderRead {
  std::uint16_t version_field = 0;           // the first two bytes; 0 when there are fewer
  std::optional<HeaderWords> words;          // whenever the datagram holds 4 bytes
  std::optional<ExportVersion> version;      // whenever the datagram names one
  std::optional<ExportHeader> header;        // whenever that version's fixed header is all there
  std::optional<Malformation> malformation;  // unset: a well-formed export at header level

  // The header of a well-formed export, or nullptr (also for a read never made).
  const ExportHeader* WellFormed() const { return malformation || !header ? nullptr : &*header; }
};

ExportHeaderRead ReadExportHeader(std::span<const std::uint8_t> datagram);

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

}  // namespace netflow
