// A sequence of datagrams, each behind a 2-byte big-endian length, goes through decoders that
// keep their templates and held sets from one datagram to the next, and through every output
// format. No input may crash, read past a datagram, give a line of the wrong shape, or leave a
// decoder holding more than its limits allow.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "netflow/flow_decoder.h"
#include "netflow/templates/template_verdicts.h"
#include "report/flow_report.h"
#include "report/template_texts.h"

namespace {

void Require(bool condition) {
  if (!condition) {
    std::abort();
  }
}

class CheckingLines : public netflow::LineSink {
 public:
  explicit CheckingLines(netflow::ReportOptions options) : options_(options) {}
  void Push(std::string_view line) override {
    if (options_.format == netflow::OutputFormat::kJson) {
      Require(line.starts_with('{') && line.ends_with('}'));
      Require(line.find('\n') == std::string_view::npos);
      Require(nlohmann::json::accept(line));  // whatever the datagram held, a parser takes it
      return;
    }
    const auto commas = std::count(line.begin(), line.end(), ',');
    Require(commas == (options_.view == netflow::ReportMode::Flow ? 5 : 3));
  }

 private:
  netflow::ReportOptions options_;
};

class CountingSink : public netflow::FlowRecordSink {
 public:
  void OnFlowRecord(const netflow::FlowRecord& record) override {
    Require(record.context != nullptr);
    ++records;
  }
  std::size_t records = 0;
};

// Low enough for a short input to reach every one of them: four exporters take turns.
const netflow::DecoderLimits kLimits{
    .templates = {.per_stream = 4, .total = 8, .fields_per_template = 64, .total_fields = 128},
    .waiting = {.max_sets = 16, .max_bytes = 4096, .loss_entries = 2},
    .exporters = 3};

void RequireWithinLimits(const netflow::FlowDecoder& decoder,
                         const netflow::DecoderLimits& limits) {
  const netflow::TemplateStore& templates = decoder.Templates();
  Require(templates.Count() <= limits.templates.total);
  Require(templates.Fields() <= limits.templates.total_fields);
  Require(templates.LargestStream() <= limits.templates.per_stream);
  const netflow::WaitingRoom& waiting = decoder.WaitingSets();
  Require(waiting.sets() <= limits.waiting.max_sets);
  Require(waiting.bytes() <= limits.waiting.max_bytes);
  Require(waiting.LossEntries() <= limits.waiting.loss_entries);
  Require(decoder.ExporterCount() <= limits.exporters);
}

// The template views agree with the store and the waiting room they are read from, their
// history stays bounded, and every finding and text can be made of them.
void RequireTemplateViews(const netflow::FlowDecoder& decoder, std::int64_t now_ns) {
  const std::vector<netflow::TemplateStreamView> streams = decoder.TemplateViews();
  std::size_t active = 0;
  std::size_t waiting = 0;
  std::string text;
  for (const netflow::TemplateStreamView& stream : streams) {
    text += netflow::StreamText(stream.stream) + netflow::SamplingText(stream.sampling);
    for (const netflow::TemplateView& view : stream.templates) {
      const bool stored = decoder.Templates().Find(netflow::KeyOf(stream.stream, view.id));
      Require(stored == (view.state == netflow::TemplateState::kActive));
      Require(view.fields.size() == (stored ? view.defined_fields : 0));
      Require(view.redefined_ns.size() <= netflow::TemplateHistory::kRedefinitionTimesKept);
      Require(view.redefined_ns.size() <= view.redefinitions);
      active += stored ? 1 : 0;
      for (const netflow::TemplateField& field : view.fields) {
        text += netflow::FieldText(field);
      }
      text += netflow::SizeGapText(view.size_gap) + netflow::SamplingText(view.sampling);
    }
    for (const netflow::WaitingView& held : stream.waiting) {
      Require(held.sets > 0 && held.oldest_ns <= now_ns);
      waiting += held.sets;
    }
  }
  Require(active == decoder.Templates().Count());
  const std::vector<netflow::TemplateStreamView> counted = decoder.TemplateViews(false);
  Require(counted.size() == streams.size());
  Require(waiting == decoder.WaitingSets().sets());
  for (const netflow::TemplateVerdict& verdict : netflow::JudgeTemplates(streams, now_ns)) {
    Require(!verdict.text.empty());
  }
}

// One decoder and report per way of writing, all fed the same sequence.
struct Pipeline {
  Pipeline(netflow::ReportOptions options, const netflow::DateTimeFormat& format)
      : report(options, format), lines(options) {}
  netflow::FlowDecoder decoder{kLimits};
  netflow::FlowReport report;
  CheckingLines lines;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using netflow::OutputFormat;
  using netflow::ReportMode;
  using netflow::TimeMode;
  static const netflow::DateTimeFormat format("%d.%m.%Y", "%H:%M:%S");  // compiled once
  std::vector<std::unique_ptr<Pipeline>> pipelines;
  pipelines.push_back(std::make_unique<Pipeline>(
      netflow::ReportOptions{ReportMode::Flow, OutputFormat::kText, TimeMode::kLocale}, format));
  pipelines.push_back(std::make_unique<Pipeline>(
      netflow::ReportOptions{ReportMode::Flow, OutputFormat::kJson, TimeMode::kIso}, format));
  pipelines.push_back(std::make_unique<Pipeline>(
      netflow::ReportOptions{ReportMode::Packet, OutputFormat::kCsv, TimeMode::kUtc}, format));
  pipelines.push_back(
      std::make_unique<Pipeline>(netflow::ReportOptions{ReportMode::Flow, OutputFormat::kJson,
                                                        TimeMode::kUtc, netflow::JsonFields::kAll},
                                 format));
  netflow::FlowDecoder plain;
  CountingSink counter;

  std::int64_t receive_ns = 1'718'352'930'000'000'000;
  for (std::size_t offset = 0; size - offset >= 3;) {
    // Length, then one byte choosing the exporter and how much time passed since the last one.
    const std::size_t length =
        std::min<std::size_t>(data[offset] << 8 | data[offset + 1], size - offset - 3);
    const std::uint8_t choice = data[offset + 2];
    offset += 3;
    receive_ns += std::int64_t{choice >> 2} * 20'000'000'000;  // up to 21 minutes
    const netflow::ExporterAddress exporter{
        .address = netflow::IpAddress::V4({192, 0, 2, static_cast<std::uint8_t>(choice & 3)}),
        .port = 2055};
    // A heap block of exactly the datagram's size: one byte more read is caught.
    const auto bytes = std::make_unique<std::uint8_t[]>(length);
    std::memcpy(bytes.get(), data + offset, length);
    const std::span<const std::uint8_t> datagram(bytes.get(), length);
    offset += length;

    counter.records = 0;
    const netflow::DatagramSummary summary = plain.Decode(exporter, datagram, receive_ns, counter);
    Require(summary.records == counter.records);
    RequireWithinLimits(plain, netflow::DecoderLimits{});
    for (auto& pipeline : pipelines) {
      pipeline->report.Report(pipeline->decoder, exporter, datagram, receive_ns, pipeline->lines);
      RequireWithinLimits(pipeline->decoder, kLimits);
    }
    RequireTemplateViews(pipelines[0]->decoder, receive_ns);
  }
  RequireTemplateViews(plain, receive_ns);
  std::size_t waiting = 0;
  for (const auto& entry : pipelines[0]->decoder.Waiting()) {
    waiting += entry.tally.sets;
  }
  Require(waiting == pipelines[0]->decoder.WaitingSets().sets());
  return 0;
}
