// How fast ambrel turns received datagrams into report lines and writes them: the printer and
// the buffered output together, into /dev/null, per view. Google Benchmark prints lines/s.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <vector>

#include "cli/datagram_printer.h"
#include "cli/line_output.h"
#include "tools/flow_load.h"

namespace {

constexpr int kRecordsPerDatagram = 30;
constexpr std::int64_t kReceivedAt = 1'718'359'200'000'000'000;  // 2024-06-14 10:00:00 UTC

void PrintAndWrite(benchmark::State& state, bool flows) {
  cli::OutputOptions options;
  options.flows = flows;
  options.file = "/dev/null";
  const std::unique_ptr<cli::DatagramPrinter> printer = cli::MakeDatagramPrinter(options);
  cli::LineOutput output(options.file);
  nf5::FlowLoad load(kRecordsPerDatagram);
  const std::vector<std::uint8_t> datagram =
      load.Next(3'600'000, std::chrono::system_clock::time_point(std::chrono::seconds(1)));
  std::int64_t at = kReceivedAt;
  for (auto _ : state) {
    at += 1'000'000;  // a millisecond apart: the time text changes now and then, as in real use
    printer->Print({datagram, "192.0.2.7", 2055, at}, output.Buffer());
    output.LinesAdded();
  }
  output.Finish();
  const int lines_per_datagram = flows ? kRecordsPerDatagram : 1;
  state.counters["lines/s"] = benchmark::Counter(
      static_cast<double>(state.iterations() * lines_per_datagram), benchmark::Counter::kIsRate);
}

void BM_PacketLines(benchmark::State& state) {
  PrintAndWrite(state, false);
}
void BM_FlowLines(benchmark::State& state) {
  PrintAndWrite(state, true);
}

BENCHMARK(BM_PacketLines);
BENCHMARK(BM_FlowLines);

}  // namespace

BENCHMARK_MAIN();
