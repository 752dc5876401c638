#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "netflow/decoder_limits.h"
#include "netflow/export_header.h"
#include "netflow/exporter_figures.h"
#include "netflow/model/exporter_address.h"
#include "netflow/model/flow_record.h"
#include "netflow/model/flow_template.h"
#include "netflow/model/recency_map.h"
#include "netflow/templates/template_history.h"
#include "netflow/templates/template_store.h"
#include "netflow/templates/template_view.h"
#include "netflow/templates/waiting_room.h"

namespace netflow {

// What one datagram held: the one decode that its lines, figures and counts all come from.
struct DatagramSummary {
  ExportHeaderRead header;  // what its export header says
  std::uint16_t version = 0;
  std::optional<std::uint16_t> header_count{};  // v5 and v9 carry a count; IPFIX does not
  std::size_t records = 0;  // flow records emitted while handling it, held ones included
  // Data records of this datagram itself, options records included, held ones not: what IPFIX
  // sequence numbers count.
  std::size_t own_records = 0;
  std::size_t held_sets = 0;  // data sets of this datagram left waiting for their template
  // v5 with complete records: SysUptime minus the newest one's Last, in milliseconds (32-bit
  // wrap); how long the exporter held its freshest flow. Only for a sink that wants it.
  std::optional<std::int32_t> export_delay_ms{};
  bool malformed = false;
  bool sflow = false;               // sFlow v5: version is 0, header_count the samples
  std::size_t counter_samples = 0;  // sFlow counter samples, counted only
};

struct WaitingEntry {
  TemplateKey key;
  WaitingTally tally;
};

// Decodes NetFlow v5, v9 and IPFIX datagrams into flow records, and sFlow v5 flow samples too.
// Keeps templates, held data sets and figures per exporter, each within DecoderLimits, so one
// instance serves one thread.
class FlowDecoder {
 public:
  explicit FlowDecoder(DecoderLimits limits = {})
      : limits_(limits),
        templates_(limits.templates),
        history_(limits.templates, limits.exporters),
        waiting_(limits.waiting) {}
  explicit FlowDecoder(WaitingRoomLimits waiting)
      : FlowDecoder(DecoderLimits{.waiting = waiting}) {}

  // Decodes one datagram and hands its flow records to `sink`. A malformed datagram is counted:
  // a set that cannot be decoded is dropped and the sets after it are read where the set lengths
  // allow; records already handed over stay. Zero bytes after the last set are padding.
  // Exceptions of the sink pass through.
  DatagramSummary Decode(const ExporterAddress& exporter, std::span<const std::uint8_t> datagram,
                         std::int64_t receive_utc_ns, FlowRecordSink& sink);
  // Drops what is older than its age limit at now_utc_ns: held sets, templates, senders' figures.
  // Decode does it on every datagram; a clock calls it while none come.
  void Expire(std::int64_t now_utc_ns);

  ExporterFigures FiguresOf(const ExporterAddress& exporter) const;
  std::vector<ExporterAddress> Exporters() const;  // sorted
  std::vector<WaitingEntry> Waiting() const;       // sorted by key
  // Held sets lost over all exporters; FiguresOf gives them per exporter.
  WaitingLosses WaitingLossesTotal() const { return waiting_.TotalLosses(); }
  std::size_t TemplateCount() const { return templates_.Count(); }
  const TemplateStore& Templates() const { return templates_; }
  const WaitingRoom& WaitingSets() const { return waiting_; }
  std::size_t ExporterCount() const { return figures_.Size(); }
  DecoderLimitFigures LimitFigures() const;
  // Every stream with templates, their history, held sets or a sampling source; sorted.
  std::vector<TemplateStream> TemplateStreams() const;
  // What is known of the stream's templates, held sets and sampling, as plain values.
  TemplateStreamView TemplatesOf(const TemplateStream& stream) const;
  // TemplatesOf for each of TemplateStreams; without fields, each template's `fields` stay
  // empty (defined_fields still counts them), which spares naming every field when only counts
  // are wanted.
  std::vector<TemplateStreamView> TemplateViews(bool with_fields = true) const;

 private:
  class TemplateHandler;
  struct Pass;

  void DecodeV5(Pass& pass, const ExportHeader& header);
  void HandV5Records(Pass& pass, std::size_t complete, std::uint16_t header_count);
  void DecodeV9(Pass& pass, const ExportHeader& header);
  void DecodeIpfix(Pass& pass, const ExportHeader& header);
  void DecodeSflow(Pass& pass);
  void DecodeSets(Pass& pass, std::size_t header_size);
  void DecodeSet(Pass& pass, std::uint16_t set_id, std::span<const std::uint8_t> body);
  void DecodeDataSet(Pass& pass, std::uint16_t template_id, std::span<const std::uint8_t> body);
  void DecodeRecords(Pass& pass, const FlowTemplate& definition, std::span<const std::uint8_t> body,
                     const ExportContext& context);
  void AddTemplate(Pass& pass, FlowTemplate&& definition);
  void Withdraw(const Pass& pass, std::uint16_t template_id, bool is_options, bool all);
  void AbsorbOptions(ExporterFigures& figures, ExportContext& context, std::uint16_t template_id);
  void RecordSampling(const ExportContext& context, SamplingSource source);
  void NoteDroppedTemplates(std::int64_t now_ns);

  ExporterFigures& FiguresFor(const ExporterAddress& exporter, std::int64_t receive_utc_ns);

  DecoderLimits limits_;
  TemplateStore templates_;
  TemplateHistory history_;
  RecencyMap<ExporterAddress, ExporterFigures, ExporterAddressHash> figures_;
  std::uint64_t exporters_forgotten_ = 0;
  WaitingRoom waiting_;
  FlowRecord record_;  // reused for every record, so its field list allocates once
};

}  // namespace netflow
