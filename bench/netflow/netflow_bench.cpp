// How fast one core turns datagrams into finished log lines, each stamped with the local
// date-time of the moment it is made, as the window's AddLogLine does.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "report/datagram_report.h"
#include "tools/netflow_v5_writer.h"

namespace {

using netflow::DatagramReporter;
using netflow::DateTimeFormat;
using netflow::LocalDateTime;
using netflow::ReportMode;

// Stamps each body with the time of the call and keeps the line, like the log view.
class StampingSink : public netflow::LogLineSink {
 public:
  static constexpr std::size_t kCapacity = 1 << 16;

  explicit StampingSink(const DateTimeFormat& format) : format_(format) {
    lines_.reserve(kCapacity);
  }

  void AddLogLine(std::string_view text) override {
    lines_.push_back(netflow::MakeLogLine(format_, clock_.Now(), text));
  }

  // Makes room outside the timed part once fewer than `needed` lines fit.
  void MakeRoom(benchmark::State& state, std::size_t needed) {
    if (lines_.size() + needed > kCapacity) {
      state.PauseTiming();
      lines_.clear();
      state.ResumeTiming();
    }
  }

 private:
  const DateTimeFormat& format_;
  netflow::LocalClock clock_;
  std::vector<std::string> lines_;
};

std::vector<std::uint8_t> ThirtyRecordDatagram() {
  std::mt19937 random(30);
  auto octet = [&] { return static_cast<std::uint8_t>(random()); };
  std::vector<nf5::FlowRecord> records(30);
  for (nf5::FlowRecord& r : records) {
    r.srcaddr = {10, octet(), octet(), octet()};
    r.dstaddr = {192, 168, octet(), octet()};
    r.srcport = static_cast<std::uint16_t>(random());
    r.dstport = 443;
    r.dOctets = random() % 1'000'000;
    r.First = 3'600'000 + random() % 60'000;
    r.Last = r.First + random() % 60'000;
  }
  nf5::Header header;
  header.SysUptime = 3'700'000;
  return nf5::EncodeDatagram(header, records);
}

const LocalDateTime kT = netflow::MakeLocalDateTime(2024, 6, 14, 10, 15, 30, 250);

// Reports one 30-record datagram per iteration in `mode`; `lines` lines come of each.
void BM_Report(benchmark::State& state, ReportMode mode, int lines, const char* counter) {
  const DatagramReporter reporter(DateTimeFormat("%d.%m.%Y", "%H:%M:%S"));
  StampingSink sink(reporter.format());
  const auto datagram = ThirtyRecordDatagram();
  netflow::FlowTimeMemos memos(
      reporter.format());  // kept across datagrams, as a capture keeps them
  for (auto _ : state) {
    sink.MakeRoom(state, static_cast<std::size_t>(lines));
    reporter.Report(datagram, "192.0.2.7", mode, kT, sink, memos);
  }
  state.counters[counter] = benchmark::Counter(static_cast<double>(state.iterations()) * lines,
                                               benchmark::Counter::kIsRate);
}
BENCHMARK_CAPTURE(BM_Report, FlowLines, ReportMode::Flow, 30, "lines/s");
BENCHMARK_CAPTURE(BM_Report, PacketLines, ReportMode::Packet, 1, "datagrams/s");

// One date-time text in a 12-hour locale format, whose AM/PM comes from the locale.
void BM_DateTimeText(benchmark::State& state) {
  const DateTimeFormat format("%m/%d/%Y", "%r");
  std::string text;
  std::int64_t ms = kT.ms;
  for (auto _ : state) {
    text.clear();
    format.AppendTo(text, LocalDateTime{ms});
    ms += 1001;
    benchmark::DoNotOptimize(text.data());
  }
  state.counters["texts/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DateTimeText);

}  // namespace

BENCHMARK_MAIN();
