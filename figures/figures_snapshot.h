#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "capture/listener/receive_counters.h"
#include "netflow/decoder_limits.h"
#include "netflow/export_header.h"
#include "netflow/model/exporter_address.h"

// Plain values that leave ExporterFigures: a copy, readable without any lock.
namespace figures {

struct VersionFigures {
  std::uint64_t datagrams = 0;
  // The decoded flow records where a decoder ran; else v5 and v9 by their header counts.
  std::uint64_t records = 0;
  // IPFIX messages whose records are unknown: `records` leaves them out, loss skips them.
  std::uint64_t datagrams_without_records = 0;
  // Records for v5 and IPFIX, export packets for v9: what the sequence counters count.
  std::uint64_t lost = 0;
  std::uint64_t late = 0;
  std::uint64_t duplicates = 0;
  std::uint64_t restarts = 0;
};

// One exporter stream: an address and port with one observation domain, source ID or v5 engine.
struct ExporterRow {
  netflow::ExporterAddress exporter;  // the port is the latest datagram's: a restart may move it
  std::uint32_t domain = 0;  // IPFIX observation domain, v9 source ID, v5 engine type << 8 | id
  // Every datagram, malformed ones too.
  std::uint64_t datagrams = 0;
  std::uint64_t bytes = 0;
  std::int64_t first_seen_ns = 0;  // receive times, nanoseconds since 1970 UTC
  std::int64_t last_seen_ns = 0;
  double datagrams_per_second = 0;  // over the last 10 s
  double records_per_second = 0;
  std::array<VersionFigures, netflow::kExportVersionCount> versions{};  // by netflow::ExportVersion
  std::array<std::uint64_t, netflow::kMalformationCount> malformed{};   // by netflow::Malformation
  // Latest export time minus receive time, in ms: positive when the exporter's clock is ahead.
  // Whole seconds for v9 and IPFIX, whose headers have no finer time.
  std::optional<std::int64_t> clock_offset_ms;
  bool clock_offset_whole_seconds = false;  // from a v9 or IPFIX header
  // v5: the latest datagram's SysUptime minus its newest record's Last.
  std::optional<std::int32_t> export_delay_ms;
  std::optional<netflow::V5Sampling> sampling;  // v5: the latest datagram's
  // Sequence counters followed; beyond the limit per exporter, further ones go unchecked.
  std::uint32_t streams = 0;
  std::uint64_t unchecked_datagrams = 0;
  // Counters silent for long that gave their place to a new one.
  std::uint64_t streams_evicted = 0;

  const VersionFigures& Version(netflow::ExportVersion v) const {
    return versions[static_cast<std::size_t>(v)];
  }
  bool Seen(netflow::ExportVersion v) const { return Version(v).datagrams > 0; }
  std::uint64_t Records() const;
  std::uint64_t Malformed() const;
};

// Address order, then port and domain: the streams of one address stand together.
bool StreamBefore(const ExporterRow& a, const ExporterRow& b);

// The streams of one address: their figures summed, their latest clock, delay and sampling.
ExporterRow AddressTotal(std::span<const ExporterRow> streams);

// The rows of each address, in order; rows must be in StreamBefore order.
std::vector<std::span<const ExporterRow>> AddressGroups(std::span<const ExporterRow> rows);

// Senders beyond the exporter limit, counted together.
struct OtherExporters {
  std::uint64_t datagrams = 0;
  std::uint64_t bytes = 0;
};

struct FiguresSnapshot {
  std::int64_t taken_ns = 0;           // the "now" rates and ages refer to
  std::vector<ExporterRow> exporters;  // ordered by address
  OtherExporters others;
  // Where a decoder ran beside the figures: its limits and what they dropped.
  std::optional<netflow::DecoderLimitFigures> decoder{};
};

// The receiving socket's own counters, from the capture session.
struct SocketCounts {
  std::uint64_t datagrams = 0;
  std::uint64_t bytes = 0;
  std::uint64_t kernel_drops = 0;  // dropped by the kernel before we could read them
  std::uint64_t too_long = 0;      // longer than the receive buffer, dropped whole
  std::uint64_t receive_errors = 0;
  std::uint64_t receive_buffer_bytes = 0;  // as granted, in the units asked for; 0: not known
  bool packet_socket = false;              // the port was watched: the counts are a packet socket's
  bool capture_file = false;               // read from a capture: no socket, and no loss of ours
};

inline SocketCounts SocketCountsOf(const capture::ReceiveCounts& counts) {
  return {.datagrams = counts.datagrams,
          .bytes = counts.bytes,
          .kernel_drops = counts.kernel_drops,
          .too_long = counts.too_long,
          .receive_errors = counts.receive_errors,
          .receive_buffer_bytes = counts.receive_buffer_bytes};
}

}  // namespace figures
