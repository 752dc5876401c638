#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

#include "netflow/exporter_address.h"
#include "netflow/exporter_figures.h"
#include "netflow/flow_record.h"
#include "netflow/flow_template.h"
#include "netflow/waiting_room.h"

namespace netflow {

// What one datagram held, for the packet view.
struct DatagramSummary {
  std::uint16_t version = 0;
  std::optional<std::uint16_t> header_count;  // v5 and v9 carry a count; IPFIX does not
  std::size_t records = 0;  // flow records emitted while handling it, held ones included
  bool malformed = false;
};

struct WaitingEntry {
  TemplateKey key;
  WaitingTally tally;
};

// Decodes NetFlow v5, v9 and IPFIX datagrams into flow records. Keeps templates, held data sets
// and figures per exporter, so one instance serves one thread.
class FlowDecoder {
 public:
  explicit FlowDecoder(WaitingRoomLimits limits = {}) : waiting_(limits) {}

  // Decodes one datagram and hands its flow records to `sink`. A malformed datagram is counted
  // and its rest dropped; records already handed over stay. Exceptions of the sink pass through.
  DatagramSummary Decode(const ExporterAddress& exporter, std::span<const std::uint8_t> datagram,
                         std::int64_t receive_utc_ns, FlowRecordSink& sink);

  ExporterFigures FiguresOf(const ExporterAddress& exporter) const;
  std::vector<ExporterAddress> Exporters() const;  // sorted
  std::vector<WaitingEntry> Waiting() const;       // sorted by key
  // Held sets lost over all exporters; FiguresOf gives them per exporter.
  WaitingLosses WaitingLossesTotal() const { return waiting_.TotalLosses(); }
  std::size_t TemplateCount() const { return templates_.size(); }

 private:
  class TemplateHandler;
  struct Pass;

  void DecodeV5(Pass& pass);
  void DecodeV9(Pass& pass);
  void DecodeIpfix(Pass& pass);
  void DecodeSets(Pass& pass, std::size_t header_size);
  void DecodeSet(Pass& pass, std::uint16_t set_id, std::span<const std::uint8_t> body);
  void DecodeDataSet(Pass& pass, std::uint16_t template_id, std::span<const std::uint8_t> body);
  void DecodeRecords(Pass& pass, const FlowTemplate& definition, std::span<const std::uint8_t> body,
                     const ExportContext& context);
  void AddTemplate(Pass& pass, FlowTemplate&& definition);
  void Withdraw(const Pass& pass, std::uint16_t template_id, bool is_options, bool all);
  void AbsorbOptions(ExporterFigures& figures, ExportContext& context) const;

  std::unordered_map<TemplateKey, FlowTemplate, TemplateKeyHash> templates_;
  std::unordered_map<ExporterAddress, ExporterFigures, ExporterAddressHash> figures_;
  WaitingRoom waiting_;
  FlowRecord record_;  // reused for every record, so its field list allocates once
};

}  // namespace netflow
