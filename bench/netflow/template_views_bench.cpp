// What the Exporters window's once-a-second read of every template costs at the decoder's
// limits: 4,096 templates of 64 fields, 262,144 fields in all, in four streams. The listener
// waits for the read, so this is also how long decoding stops each second.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "netflow/flow_decoder.h"
#include "tests/support/flow_datagram.h"

namespace {

using test_support::FieldDef;
using test_support::FlowDatagram;

constexpr std::int64_t kReceiveNs = 1'718'352'930'250'000'000;

class NoRecords : public netflow::FlowRecordSink {
 public:
  void OnFlowRecord(const netflow::FlowRecord&) override {}
};

netflow::FlowDecoder DecoderAtItsLimits() {
  std::vector<FieldDef> fields;
  for (std::uint16_t id = 1; id <= 64; ++id) {
    fields.push_back({.id = id, .length = 4});
  }
  netflow::FlowDecoder decoder;
  NoRecords sink;
  for (std::uint32_t domain = 0; domain < 4; ++domain) {
    for (std::uint16_t id = 256; id < 256 + 1024; id += 16) {
      FlowDatagram datagram = FlowDatagram::Ipfix(domain);
      for (std::uint16_t next = id; next < id + 16; ++next) {
        datagram.Template(next, fields);
      }
      const netflow::ExporterAddress exporter{.address = netflow::IpAddress::V4({192, 0, 2, 7}),
                                              .port = 2055};
      decoder.Decode(exporter, datagram.Build(), kReceiveNs, sink);
    }
  }
  return decoder;
}

void BM_TemplateViewsAtTheLimits(benchmark::State& state) {
  const netflow::FlowDecoder decoder = DecoderAtItsLimits();
  std::size_t fields = 0;
  for (auto _ : state) {
    const std::vector<netflow::TemplateStreamView> views = decoder.TemplateViews();
    fields = 0;
    for (const auto& stream : views) {
      for (const auto& view : stream.templates) {
        fields += view.fields.size();
      }
    }
    benchmark::DoNotOptimize(fields);
  }
  state.counters["fields"] = static_cast<double>(fields);
}
BENCHMARK(BM_TemplateViewsAtTheLimits)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
