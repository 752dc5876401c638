#pragma once

#include <cstdint>
#include <optional>

namespace netflow {
struct DatagramSummary;
}

namespace figures {

// What a decoder found in one datagram: the figures take it from the decode that made the lines.
struct DecodedRecords {
  std::uint32_t flows = 0;  // flow records it gave lines for, held ones released by it included
  // Data records of this datagram, options records included: what IPFIX sequence numbers count;
  // unknown while some of its sets wait for their template.
  std::optional<std::uint32_t> sequence_units{};
  // NetFlow v5 with records: SysUptime minus the newest one's Last, in milliseconds.
  std::optional<std::int32_t> export_delay_ms{};
};

// A malformed datagram counts the records handed over before the fault; what its sequence
// number counts is not known.
DecodedRecords DecodedRecordsOf(const netflow::DatagramSummary& summary);

}  // namespace figures
