// How fast one core turns datagrams into the window's finished log lines as its listener makes
// them: one decode of each datagram, whose records give the lines, each stamped with the local
// date-time of the moment it is made.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "netflow/flow_decoder.h"
#include "report/flow_report.h"
#include "report/window_lines.h"
#include "tools/netflow_v5_writer.h"

namespace {

using netflow::DateTimeFormat;
using netflow::LocalDateTime;
using netflow::ReportMode;

// Keeps each line as a string of its own, like the capture's hand-over to the log view.
class KeepingSink : public netflow::LineSink {
 public:
  static constexpr std::size_t kCapacity = 1 << 16;

  KeepingSink() { lines_.reserve(kCapacity); }

  void Push(std::string_view line) override { lines_.emplace_back(line); }
  void PushJoined(std::string_view head, std::string_view tail) override {
    std::string& line = lines_.emplace_back();
    line.reserve(head.size() + tail.size());
    line += head;
    line += tail;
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
  const netflow::ExporterAddress sender{.address = netflow::IpAddress::V4({192, 0, 2, 7}),
                                        .port = 2055};
  netflow::WindowLines window(DateTimeFormat("%d.%m.%Y", "%H:%M:%S"), mode);
  netflow::FlowDecoder decoder;
  netflow::LocalClock clock;
  KeepingSink sink;
  const auto datagram = ThirtyRecordDatagram();
  std::int64_t receive_ns = 1'718'360'130'250'000'000;
  for (auto _ : state) {
    sink.MakeRoom(state, static_cast<std::size_t>(lines));
    window.Begin(kT, &clock, sink);
    const netflow::DatagramSummary summary =
        decoder.Decode(sender, datagram, receive_ns += 1'000, window);
    if (mode == ReportMode::Packet) {
      window.WritePacketLine(summary.header, sender.address);
    }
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
