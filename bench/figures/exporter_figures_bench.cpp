// What feeding the health figures costs the listener thread per datagram, beside what the
// window already spends on a datagram (its one decode and packet line), and with a reader taking
// snapshots.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <span>
#include <thread>
#include <vector>

#include "figures/exporter_figures.h"
#include "netflow/export_header.h"
#include "netflow/flow_decoder.h"
#include "report/flow_report.h"
#include "report/window_lines.h"
#include "tools/netflow_v5_writer.h"

namespace {

constexpr std::int64_t kStart = 1'700'000'000'000'000'000;
constexpr std::int64_t kNanosBetween = 10'000;  // 100 000 datagrams per second

netflow::ExporterAddress Exporter(std::uint32_t index) {
  const std::uint32_t host = 0x0A000000u + index;  // 10.x.y.z
  return {.address = netflow::IpAddress::V4(
              {static_cast<std::uint8_t>(host >> 24), static_cast<std::uint8_t>(host >> 16),
               static_cast<std::uint8_t>(host >> 8), static_cast<std::uint8_t>(host)}),
          .port = 2055};
}

std::vector<std::uint8_t> V5Datagram() {
  std::vector<nf5::FlowRecord> records(30);
  for (std::uint32_t i = 0; i < records.size(); ++i) {
    records[i].Last = 3'600'000 + i;
  }
  return nf5::EncodeDatagram({.SysUptime = 3'700'000}, records);
}

// In order, as a healthy exporter sends: the sequence is written into the datagram each time.
void SetSequence(std::vector<std::uint8_t>& datagram, std::uint32_t sequence) {
  const std::uint32_t wire = htonl(sequence);
  std::memcpy(datagram.data() + 16, &wire, sizeof wire);
}

// A datagram's header read and fed: the work the figures add to each datagram, the decode that
// reads the header aside.
void FeedRead(figures::ExporterFigures& figures, const netflow::ExporterAddress& sender,
              std::span<const std::uint8_t> datagram, std::int64_t receive_ns) {
  figures.Feed(sender, datagram, netflow::ReadExportHeader(datagram), receive_ns);
}

void BM_FeedV5(benchmark::State& state) {
  const auto exporters = static_cast<std::uint32_t>(state.range(0));
  figures::ExporterFigures figures;
  auto datagram = V5Datagram();
  std::uint32_t sequence = 0;
  std::int64_t now = kStart;
  std::uint32_t index = 0;
  for (auto _ : state) {
    SetSequence(datagram, sequence);
    FeedRead(figures, Exporter(index), datagram, now += kNanosBetween);
    if (++index == exporters) {
      index = 0;
      sequence += 30;
    }
  }
  state.counters["datagrams/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FeedV5)->Arg(1)->Arg(1000)->Arg(4096);

// A reader takes a snapshot every millisecond, far more often than a display or a scrape.
void BM_FeedV5WithReader(benchmark::State& state) {
  figures::ExporterFigures figures;
  std::atomic<bool> stop = false;
  std::thread reader([&] {
    while (!stop) {
      benchmark::DoNotOptimize(figures.Snapshot(kStart));
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  auto datagram = V5Datagram();
  std::uint32_t sequence = 0;
  std::int64_t now = kStart;
  for (auto _ : state) {
    SetSequence(datagram, sequence += 30);
    FeedRead(figures, Exporter(0), datagram, now += kNanosBetween);
  }
  stop = true;
  reader.join();
}
BENCHMARK(BM_FeedV5WithReader)->UseRealTime();

// The window's own work per datagram in its packet view, for comparison: its one decode, whose
// summary the figures are fed, and the packet line.
void BM_WindowPacketLine(benchmark::State& state) {
  netflow::WindowLines lines(netflow::DateTimeFormat("%d.%m.%Y", "%H:%M:%S"),
                             netflow::ReportMode::Packet);
  netflow::FlowDecoder decoder;
  const auto datagram = V5Datagram();
  const auto time = netflow::MakeLocalDateTime(2024, 6, 14, 10, 15, 30, 250);
  struct Sink : netflow::LineSink {
    void Push(std::string_view line) override { benchmark::DoNotOptimize(line.data()); }
  } sink;
  std::int64_t now = kStart;
  for (auto _ : state) {
    lines.Begin(time, nullptr, sink);
    const netflow::DatagramSummary summary =
        decoder.Decode(Exporter(0), datagram, now += kNanosBetween, lines);
    lines.WritePacketLine(summary.header, Exporter(0).address);
  }
}
BENCHMARK(BM_WindowPacketLine);

void BM_Snapshot(benchmark::State& state) {
  figures::ExporterFigures figures;
  const auto datagram = V5Datagram();
  for (std::uint32_t i = 0; i < static_cast<std::uint32_t>(state.range(0)); ++i) {
    FeedRead(figures, Exporter(i), datagram, kStart);
  }
  for (auto _ : state) {
    benchmark::DoNotOptimize(figures.Snapshot(kStart));
  }
}
BENCHMARK(BM_Snapshot)->Arg(1)->Arg(4096);

}  // namespace

BENCHMARK_MAIN();
