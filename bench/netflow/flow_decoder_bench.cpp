// Records per second one core decodes with a cached template of 10 fields, and how fast the
// decoded records become output lines.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "netflow/flow_decoder.h"
#include "report/flow_report.h"
#include "tests/support/flow_datagram.h"

namespace {

using test_support::Be;
using test_support::Bytes;
using test_support::Cat;
using test_support::FlowDatagram;

const netflow::ExporterAddress kExporter{.address = netflow::IpAddress::V4({192, 0, 2, 7}),
                                         .port = 2055};
constexpr std::int64_t kReceiveNs = 1'718'352'930'250'000'000;
constexpr int kRecordsPerDatagram = 30;

// addresses, ports, protocol, tcp flags, octets, packets, start and end: 10 fields, 34 bytes.
const std::vector<test_support::FieldDef> kTenFields = {{8, 4}, {12, 4}, {7, 2}, {11, 2}, {4, 1},
                                                        {6, 1}, {1, 8},  {2, 4}, {22, 4}, {21, 4}};

Bytes Records(int count) {
  std::mt19937 random(10);
  Bytes records;
  for (int i = 0; i < count; ++i) {
    const std::uint32_t first = 3'600'000 + random() % 60'000;
    records = Cat({records, Be(0x0A000000 | (random() & 0xFFFFFF), 4),
                   Be(0xC0A80000 | (random() & 0xFFFF), 4), Be(random(), 2), Be(443, 2), Be(6, 1),
                   Be(0x1B, 1), Be(random() % 1'000'000, 8), Be(random() % 1000, 4), Be(first, 4),
                   Be(first + random() % 60'000, 4)});
  }
  return records;
}

Bytes DataDatagram(bool ipfix) {
  FlowDatagram datagram = ipfix ? FlowDatagram::Ipfix() : FlowDatagram::V9(0, 3'700'000);
  return datagram.Data(256, Records(kRecordsPerDatagram)).Build();
}

Bytes TemplateDatagram(bool ipfix) {
  FlowDatagram datagram = ipfix ? FlowDatagram::Ipfix() : FlowDatagram::V9(0, 3'700'000);
  return datagram.Template(256, kTenFields).Build();
}

class CountingSink : public netflow::FlowRecordSink {
 public:
  void OnFlowRecord(const netflow::FlowRecord& record) override {
    benchmark::DoNotOptimize(record.fields.data());
    ++records;
  }
  std::int64_t records = 0;
};

void DecodeRecords(benchmark::State& state, bool ipfix) {
  netflow::FlowDecoder decoder;
  CountingSink sink;
  decoder.Decode(kExporter, TemplateDatagram(ipfix), kReceiveNs, sink);
  const Bytes datagram = DataDatagram(ipfix);
  for (auto _ : state) {
    decoder.Decode(kExporter, datagram, kReceiveNs, sink);
  }
  state.SetItemsProcessed(sink.records);
  state.counters["records/s"] =
      benchmark::Counter(static_cast<double>(sink.records), benchmark::Counter::kIsRate);
}

void BM_DecodeIpfixTenFieldRecords(benchmark::State& state) {
  DecodeRecords(state, true);
}
BENCHMARK(BM_DecodeIpfixTenFieldRecords);

void BM_DecodeV9TenFieldRecords(benchmark::State& state) {
  DecodeRecords(state, false);
}
BENCHMARK(BM_DecodeV9TenFieldRecords);

class DiscardingLines : public netflow::LineSink {
 public:
  void Push(std::string_view line) override {
    benchmark::DoNotOptimize(line.data());
    ++lines;
  }
  std::int64_t lines = 0;
};

// Decoding and writing flow lines together, per output format.
void BM_FlowLines(benchmark::State& state) {
  const auto format = static_cast<netflow::OutputFormat>(state.range(0));
  netflow::FlowReport report(
      {.view = netflow::ReportMode::Flow, .format = format, .time = netflow::TimeMode::kUtc},
      netflow::DateTimeFormat("%d.%m.%Y", "%H:%M:%S"));
  netflow::FlowDecoder decoder;
  DiscardingLines out;
  report.Report(decoder, kExporter, TemplateDatagram(false), kReceiveNs, out);
  const Bytes datagram = DataDatagram(false);
  for (auto _ : state) {
    report.Report(decoder, kExporter, datagram, kReceiveNs, out);
  }
  state.SetItemsProcessed(out.lines);
  state.counters["lines/s"] =
      benchmark::Counter(static_cast<double>(out.lines), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FlowLines)->ArgName("format")->Arg(0)->Arg(1)->Arg(2);  // text, csv, json

}  // namespace

BENCHMARK_MAIN();
