/*
 * Estimates what share of the exports got lost, from the sequence numbers in their headers. Add
 * routes a datagram to the tracker of its stream, creating that tracker on first sight, and the
 * step it returns moves two running totals. Percent derives its figure from these totals on
 * request.
 */
#include "cli/check_loss.h"

#include <algorithm>
#include <variant>

#include "health/export_header.h"
#include "health/exporter_state.h"

namespace cli {

void CheckLoss::Add(std::string_view peer, std::uint16_t port,
                    std::span<const std::uint8_t> datagram) {
  const auto read = health::ReadExportHeader(datagram);
  const auto* header = std::get_if<health::ExportHeader>(&read);
  // Unreadable headers and IPFIX count towards neither total.
  if (header == nullptr || header->version == health::ExportVersion::kIpfix) {
    return;
  }
  const bool datagrams = health::CountsDatagrams(header->version);
  const StreamKey key{std::string(peer), port, static_cast<int>(header->version),
                      header->stream_id};
  auto found = streams_.find(key);
  if (found == streams_.end()) {
    found = streams_
                .emplace(key, health::SequenceTracker(
                                  datagrams ? health::ExporterState::kPacketReorderWindow
                                            : health::ExporterState::kRecordReorderWindow))
                .first;
  }
  const std::uint32_t units = datagrams ? 1 : header->header_records;
  const health::SequenceStep step =
      found->second.Observe(header->sequence, units, header->uptime_ms);
  received_ += units;
  lost_ += step.lost;
  // Units that turn up late come off the loss again, capped so that the total cannot pass below
  // zero.
  lost_ -= std::min(step.recovered, lost_);
}

double CheckLoss::Percent() const {
  // With 95 received and 5 lost, 100 were expected and the result is 5.
  const std::uint64_t expected = received_ + lost_;
  return expected == 0 ? 0 : 100.0 * static_cast<double>(lost_) / static_cast<double>(expected);
}

}  // namespace cli
