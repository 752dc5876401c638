/*
 * Works out export loss from sequence numbers. Add keeps one tracker for each sender, version and
 * stream id, and sums the trackers' steps into totals of received and lost units, from which
 * Percent takes the share.
 */
#include "cli/check/check_loss.h"

#include <algorithm>

#include "figures/exporter_state.h"
#include "netflow/export_header.h"

namespace cli {

void CheckLoss::Add(const netflow::ExporterAddress& sender, const netflow::ExportHeaderRead& read) {
  const netflow::ExportHeader* header = read.WellFormed();
  if (header == nullptr || header->version == netflow::ExportVersion::kIpfix) {
    return;
  }
  const bool datagrams = netflow::CountsDatagrams(header->version);
  const StreamKey key{sender, static_cast<int>(header->version), header->stream_id};
  auto found = streams_.find(key);
  if (found == streams_.end()) {
    found = streams_
                .emplace(key, figures::SequenceTracker(
                                  datagrams ? figures::ExporterState::kPacketReorderWindow
                                            : figures::ExporterState::kRecordReorderWindow))
                .first;
  }
  // Sequence numbers advance by datagrams or by records: a v5 datagram with 30 records moves its
  // stream on by 30.
  const std::uint32_t units = datagrams ? 1 : header->header_records;
  const figures::SequenceStep step =
      found->second.Observe(header->sequence, units, header->uptime_ms);
  received_ += units;
  lost_ += step.lost;
  // Late arrivals are taken off the loss again; the minimum keeps the unsigned total from wrapping
  // below 0.
  lost_ -= std::min(step.recovered, lost_);
}

double CheckLoss::Percent() const {
  // With 95 units received and 5 lost, 100 were expected and the loss is 5 percent.
  const std::uint64_t expected = received_ + lost_;
  return expected == 0 ? 0 : 100.0 * static_cast<double>(lost_) / static_cast<double>(expected);
}

}  // namespace cli
