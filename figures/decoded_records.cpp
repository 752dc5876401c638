/*
 * Narrows a decode summary to 32-bit counts, passing own_records on as sequence units only for a
 * well-formed datagram with no held sets.
 */
#include "figures/decoded_records.h"

#include "netflow/flow_decoder.h"

namespace figures {

DecodedRecords DecodedRecordsOf(const netflow::DatagramSummary& summary) {
  DecodedRecords decoded{.flows = static_cast<std::uint32_t>(summary.records),
                         .export_delay_ms = summary.export_delay_ms};
  if (!summary.malformed && summary.held_sets == 0) {
    decoded.sequence_units = static_cast<std::uint32_t>(summary.own_records);
  }
  return decoded;
}

}  // namespace figures
