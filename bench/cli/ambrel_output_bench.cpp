// How fast ambrel turns received datagrams into report lines and writes them: the printer and
// the buffered output together, into /dev/null, per view, format, time mode and export version.
// The records are of the kind a busy router sends: flow starts spread over the last 60 s, random
// addresses, ports and sizes. Google Benchmark prints lines/s.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "cli/output/datagram_printer.h"
#include "cli/output/line_output.h"
#include "tools/ipfix_writer.h"
#include "tools/netflow_v5_writer.h"
#include "tools/netflow_v9_writer.h"

namespace {

constexpr int kRecordsPerDatagram = 30;
constexpr int kDistinctDatagrams = 64;  // cycled, so the records vary but stay in cache
constexpr std::int64_t kReceivedAt = 1'718'359'200'000'000'000;  // 2024-06-14 10:00:00 UTC
constexpr std::int64_t kDatagramSpacingNs = 8'000;               // 128,000 datagrams/s
constexpr std::uint32_t kSysUptimeMs = 3'600'000;
constexpr std::uint64_t kBootMs = 1'718'359'200'000 - kSysUptimeMs;  // for IPFIX's absolute times
constexpr std::uint8_t kTcp = 6;
const netflow::ExporterAddress kSender{.address = netflow::IpAddress::V4({192, 0, 2, 7}),
                                       .port = 2055};

std::vector<nf5::FlowRecord> RandomRecords(std::mt19937& random) {
  const auto pick = [&random](std::uint32_t bound) { return random() % bound; };
  const auto byte = [&random] { return static_cast<std::uint8_t>(random()); };
  std::vector<nf5::FlowRecord> records(kRecordsPerDatagram);
  for (nf5::FlowRecord& record : records) {
    record.srcaddr = {byte(), byte(), byte(), byte()};
    record.dstaddr = {byte(), byte(), byte(), byte()};
    record.nexthop = {10, 255, 0, 1};
    record.input = 1;
    record.output = 2;
    record.dPkts = 1 + pick(1000);
    record.dOctets = record.dPkts * (40 + pick(1461));
    record.First = kSysUptimeMs - pick(60'000);  // started within the last 60 s
    record.Last = record.First + pick(kSysUptimeMs - record.First + 1);
    record.srcport = static_cast<std::uint16_t>(random());
    record.dstport = static_cast<std::uint16_t>(random());
    record.prot = pick(2) == 0 ? kTcp : 17;
    record.tcp_flags = record.prot == kTcp ? 0x1b : 0;
    record.src_as = static_cast<std::uint16_t>(random());
    record.dst_as = static_cast<std::uint16_t>(random());
    record.src_mask = static_cast<std::uint8_t>(pick(33));
    record.dst_mask = static_cast<std::uint8_t>(pick(33));
  }
  return records;
}

std::vector<std::uint8_t> Encode(int version, bool with_template,
                                 const std::vector<nf5::FlowRecord>& records) {
  const std::uint32_t export_seconds = static_cast<std::uint32_t>(kReceivedAt / 1'000'000'000);
  switch (version) {
    case 9:
      return nf9::EncodeV9Packet({.SysUptime = kSysUptimeMs, .unix_secs = export_seconds},
                                 with_template, records);
    case 10:
      return ipfix::EncodeIpfixMessage({.export_time = export_seconds}, with_template, records,
                                       kBootMs);
    default:
      return nf5::EncodeDatagram({.SysUptime = kSysUptimeMs, .unix_secs = export_seconds}, records);
  }
}

struct Case {
  bool flows = true;
  cli::OutputFormat format = cli::OutputFormat::kText;
  cli::TimeMode time = cli::TimeMode::kLocale;
  int version = 5;
};

void PrintAndWrite(benchmark::State& state, const Case& c) {
  cli::OutputOptions options;
  options.flows = c.flows;
  options.format = c.format;
  options.time = c.time;
  options.file = "/dev/null";
  // As a listen without --stats, --metrics or --templates: no figures are fed.
  const std::unique_ptr<cli::DatagramPrinter> printer = cli::MakeDatagramPrinter(options, false);
  cli::LineOutput output(options.file);
  std::mt19937 random(19);
  std::vector<std::vector<std::uint8_t>> datagrams;
  for (int i = 0; i < kDistinctDatagrams; ++i) {
    datagrams.push_back(Encode(c.version, i == 0, RandomRecords(random)));
  }
  std::int64_t at = kReceivedAt;
  printer->Print({datagrams[0], kSender, at}, output.Buffer());  // the template
  output.LinesAdded();
  std::size_t next = 1;
  for (auto _ : state) {
    at += kDatagramSpacingNs;
    printer->Print({datagrams[next], kSender, at}, output.Buffer());
    output.LinesAdded();
    next = next + 1 == datagrams.size() ? 1 : next + 1;
  }
  output.Finish();
  const int lines_per_datagram = c.flows ? kRecordsPerDatagram : 1;
  state.counters["lines/s"] = benchmark::Counter(
      static_cast<double>(state.iterations() * lines_per_datagram), benchmark::Counter::kIsRate);
}

void Add(const char* name, const Case& c, std::int64_t iterations) {
  auto* benchmark =
      benchmark::RegisterBenchmark(name, [c](benchmark::State& state) { PrintAndWrite(state, c); });
  if (iterations > 0) {
    benchmark->Iterations(iterations);
  }
}

using cli::OutputFormat;
using cli::TimeMode;

// iterations: 0 lets Google Benchmark choose; a fixed count makes instruction counts comparable.
void Register(std::int64_t iterations) {
  struct Named {
    const char* name;
    OutputFormat format;
    TimeMode time;
  };
  const Named formats[] = {
      {"Text", OutputFormat::kText, TimeMode::kLocale},
      {"TextUtc", OutputFormat::kText, TimeMode::kUtc},
      {"TextIso", OutputFormat::kText, TimeMode::kIso},
      {"Csv", OutputFormat::kCsv, TimeMode::kLocale},  // ISO date-times, as CSV writes by default
      {"Json", OutputFormat::kJson, TimeMode::kLocale},
  };
  const std::pair<const char*, int> versions[] = {{"V5", 5}, {"V9", 9}, {"Ipfix", 10}};
  for (const auto& [version_name, version] : versions) {
    for (const Named& format : formats) {
      const Case c{.flows = true, .format = format.format, .time = format.time, .version = version};
      Add((std::string("BM_FlowLines/") + version_name + "/" + format.name).c_str(), c, iterations);
    }
  }
  Add("BM_PacketLines/V5/Text", {.flows = false}, iterations);
  Add("BM_PacketLines/V5/Json", {.flows = false, .format = OutputFormat::kJson}, iterations);
}

}  // namespace

// --iterations=N (ours, read before Google Benchmark's flags) runs every case N datagrams, for
// instruction counts under callgrind: see output_instructions.sh.
int main(int argc, char** argv) {
  std::int64_t iterations = 0;
  constexpr std::string_view kIterations = "--iterations=";
  if (argc > 1 && std::string_view(argv[1]).starts_with(kIterations)) {
    iterations = std::stoll(std::string(std::string_view(argv[1]).substr(kIterations.size())));
    argv[1] = argv[0];
    --argc;
    ++argv;
  }
  Register(iterations);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
    return 1;
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
