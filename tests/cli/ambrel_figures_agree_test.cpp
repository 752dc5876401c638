// One host's v5, v9 and IPFIX exporters plus two IPFIX sessions of one domain, read from a capture
// with `ambrel read --stats`, received live by `ambrel listen --stats --metrics` and watched by
// `ambrel doctor`: every stream has its own row, its records equal the flow lines printed for it,
// and nothing is lost or restarted, alike in the table, the metrics and the doctor's account.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <pcap/dlt.h>
#include <sys/socket.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <csignal>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "posix/unique_fd.h"
#include "tests/cli/ambrel_runner.h"
#include "tests/support/background_process.h"
#include "tests/support/capture_frames.h"
#include "tests/support/mixed_exporters.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait_until.h"

namespace cli_test {
namespace {

using namespace std::chrono_literals;
using test_support::kMixedSenders;

constexpr std::int64_t kSecond = 1'000'000'000;
constexpr std::uint32_t kUnixSecs = 1'718'359'200;  // 2024-06-14 10:00:00 UTC

// What a stream's row says.
struct StreamFigures {
  std::uint64_t datagrams = 0;
  std::uint64_t records = 0;
  std::string lost;
  std::uint64_t restarts = 0;
  std::string clock;
};

// One socket per sender on 127.0.0.1, each on a port of its own.
struct Senders {
  Senders() {
    for (std::size_t i = 0; i < kMixedSenders; ++i) {
      fds[i] = posix::UniqueFd(::socket(AF_INET, SOCK_DGRAM, 0));
      sockaddr_in local{};
      local.sin_family = AF_INET;
      local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      EXPECT_EQ(::bind(fds[i].Get(), reinterpret_cast<const sockaddr*>(&local), sizeof local), 0);
      socklen_t length = sizeof local;
      ::getsockname(fds[i].Get(), reinterpret_cast<sockaddr*>(&local), &length);
      ports[i] = ntohs(local.sin_port);
    }
  }
  void Send(const test_support::MixedDatagram& datagram, std::uint16_t to) const {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(to);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const auto& bytes = datagram.bytes;
    EXPECT_EQ(::sendto(fds[datagram.sender].Get(), bytes.data(), bytes.size(), 0,
                       reinterpret_cast<const sockaddr*>(&address), sizeof address),
              static_cast<ssize_t>(bytes.size()));
  }
  std::array<posix::UniqueFd, kMixedSenders> fds;
  std::array<std::uint16_t, kMixedSenders> ports{};
};

std::uint32_t DomainOf(std::size_t sender) {
  switch (sender) {
    case test_support::kMixedV5:
      return 0;
    case test_support::kMixedV9:
      return test_support::kMixedV9SourceId;
    default:
      return test_support::kMixedIpfixDomain;
  }
}

const char* VersionOf(std::size_t sender) {
  return sender == test_support::kMixedV5 ? "5" : sender == test_support::kMixedV9 ? "9" : "10";
}

// The stream lines of a --stats table: "  :PORT dom D ver datagrams records dgram/s rec/s lost
// bad restarts clock ...", by port.
std::map<std::uint16_t, StreamFigures> StatsStreams(const std::string& table) {
  std::map<std::uint16_t, StreamFigures> streams;
  for (const std::string& line : Lines(table)) {
    if (line.rfind("  :", 0) != 0) {
      continue;
    }
    std::istringstream in(line);
    std::string port, dom, domain, version, per_second, records_per_second, bad;
    StreamFigures figures;
    in >> port >> dom >> domain >> version >> figures.datagrams >> figures.records >> per_second >>
        records_per_second >> figures.lost >> bad >> figures.restarts >> figures.clock;
    streams[static_cast<std::uint16_t>(std::stoul(port.substr(1)))] = figures;
  }
  return streams;
}

// The value of one series of the metrics text, or "" where it has none.
std::string Sample(const std::string& metrics, const std::string& name, std::uint16_t port,
                   std::size_t sender) {
  const std::string series = name + "{exporter=\"127.0.0.1\",port=\"" + std::to_string(port) +
                             "\",domain=\"" + std::to_string(DomainOf(sender)) + "\",version=\"" +
                             VersionOf(sender) + "\"} ";
  const std::size_t at = metrics.find("\n" + series);
  if (at == std::string::npos) {
    return "";
  }
  const std::size_t begin = at + 1 + series.size();
  return metrics.substr(begin, metrics.find('\n', begin) - begin);
}

// Flow lines in JSON, counted by the sender's port.
std::map<std::uint16_t, std::uint64_t> LinesByPort(const std::string& json_lines) {
  std::map<std::uint16_t, std::uint64_t> counts;
  for (const std::string& line : Lines(json_lines)) {
    const std::string key = "\"exporterPort\":";
    const std::size_t at = line.find(key);
    if (at != std::string::npos) {
      ++counts[static_cast<std::uint16_t>(std::stoul(line.substr(at + key.size())))];
    }
  }
  return counts;
}

// Every stream's row: its own, complete, with no loss, restart or clock offset, and as many records
// as flow lines were printed for it.
void ExpectEveryStreamWhole(const std::map<std::uint16_t, StreamFigures>& streams,
                            const std::map<std::uint16_t, std::uint64_t>& lines,
                            const Senders& senders, const std::string& table) {
  ASSERT_EQ(streams.size(), kMixedSenders) << table;
  for (std::size_t i = 0; i < kMixedSenders; ++i) {
    const std::uint16_t port = senders.ports[i];
    ASSERT_EQ(streams.count(port), 1u) << port << "\n" << table;
    const StreamFigures& figures = streams.at(port);
    EXPECT_EQ(figures.datagrams, test_support::kMixedDatagrams[i]) << port << "\n" << table;
    EXPECT_EQ(figures.records, test_support::kMixedRecords[i]) << port << "\n" << table;
    EXPECT_EQ(lines.count(port) ? lines.at(port) : 0, figures.records) << port;
    EXPECT_EQ(figures.lost, "0") << port << "\n" << table;
    EXPECT_EQ(figures.restarts, 0u) << port << "\n" << table;
  }
}

TEST(AmbrelFiguresAgree, ReadAndListenGiveEveryStreamItsOwnWholeFigures) {
  const Senders senders;
  const test_support::TempDir dir;

  // The capture: the same datagrams, 1 ms apart, stamped with the export time.
  std::vector<test_support::Frame> frames;
  std::int64_t t = std::int64_t{kUnixSecs} * kSecond;
  for (const auto& datagram : test_support::MixedExportDatagrams(kUnixSecs, 0)) {
    const test_support::Bytes udp =
        test_support::Udp(senders.ports[datagram.sender], 2055, datagram.bytes);
    frames.push_back(
        {test_support::Ethernet(0x0800, test_support::Ipv4("127.0.0.1", "127.0.0.1", 17, udp)),
         t += 1'000'000});
  }
  test_support::WritePcap(dir.File("mixed.pcap"), DLT_EN10MB, frames);
  const test_support::ChildResult read =
      RunAmbrel({"read", "--stats", "--flows", "--format", "json", "--output",
                 dir.File("read.json"), dir.File("mixed.pcap")});
  ASSERT_EQ(read.exit_status, 0) << read.err;
  const auto read_streams = StatsStreams(read.err);
  ExpectEveryStreamWhole(read_streams,
                         LinesByPort(test_support::ReadFileText(dir.File("read.json"))), senders,
                         read.err);
  // Stamped with the capture's second: v9 and IPFIX, of whole seconds, show 0; v5 its
  // milliseconds, here the 11 ms its last datagram came after its stamp.
  for (std::size_t i = 0; i < kMixedSenders; ++i) {
    const std::string clock = read_streams.at(senders.ports[i]).clock;
    EXPECT_EQ(clock, i == test_support::kMixedV5 ? "-11ms" : "0s") << read.err;
  }
  EXPECT_EQ(read.err.find("waiting:"), std::string::npos) << read.err;
  // A capture has no socket: its row is named for what it counts.
  EXPECT_NE(read.err.find("\nthis capture "), std::string::npos) << read.err;
  EXPECT_EQ(read.err.find("this socket"), std::string::npos) << read.err;

  // Live over UDP: the same datagrams, stamped now.
  const int metrics_port = test_support::FreeLoopbackTcpPort();
  ListeningAmbrel listening =
      StartListening("listen", {"--stats", "60", "--metrics", std::to_string(metrics_port),
                                "--flows", "--format", "json", "--output", dir.File("live.json")});
  ASSERT_TRUE(listening.process);
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  const auto secs =
      static_cast<std::uint32_t>(std::chrono::floor<std::chrono::seconds>(now).count());
  for (const auto& datagram : test_support::MixedExportDatagrams(secs, 0)) {
    senders.Send(datagram, listening.port);
  }
  httplib::Client client("127.0.0.1", metrics_port);
  std::string metrics;
  const std::uint16_t last_port = senders.ports[test_support::kMixedV9];
  ASSERT_TRUE(test_support::WaitUntil(
      [&] {
        const httplib::Result result = client.Get("/metrics");
        metrics = result ? result->body : "";
        return Sample(metrics, "ambrel_exporter_datagrams_total", last_port,
                      test_support::kMixedV9) == "3";
      },
      10s))
      << metrics;
  listening.process->Signal(SIGTERM);
  const test_support::ChildResult live = listening.process->Wait(20s);
  ASSERT_EQ(live.exit_status, 0) << live.err;
  const auto live_streams = StatsStreams(live.err);
  ExpectEveryStreamWhole(live_streams,
                         LinesByPort(test_support::ReadFileText(dir.File("live.json"))), senders,
                         live.err);

  // Senders on this host stamped with this second: v9 and IPFIX show no offset.
  for (const std::size_t i : {test_support::kMixedV9, test_support::kMixedIpfixA}) {
    EXPECT_EQ(live_streams.at(senders.ports[i]).clock, "0s") << live.err;
  }

  // The metrics say what the table says, stream by stream.
  for (std::size_t i = 0; i < kMixedSenders; ++i) {
    const std::uint16_t port = senders.ports[i];
    const StreamFigures& row = live_streams.at(port);
    const char* lost_series = i == test_support::kMixedV9 ? "ambrel_exporter_lost_packets_total"
                                                          : "ambrel_exporter_lost_records_total";
    EXPECT_EQ(Sample(metrics, "ambrel_exporter_records_total", port, i),
              std::to_string(row.records))
        << metrics;
    EXPECT_EQ(Sample(metrics, "ambrel_exporter_datagrams_total", port, i),
              std::to_string(row.datagrams));
    EXPECT_EQ(Sample(metrics, lost_series, port, i), "0");
    EXPECT_EQ(Sample(metrics, "ambrel_exporter_restarts_total", port, i), "0");
  }
  EXPECT_NE(metrics.find("\nambrel_exporters 1\n"), std::string::npos) << metrics;
  EXPECT_NE(metrics.find("\nambrel_exporter_streams 4\n"), std::string::npos) << metrics;

  // The doctor, watching the port itself, accounts for the same streams with the same counts.
  ListeningAmbrel doctor = StartListening("doctor", {"--seconds", "1", "--format", "json"});
  ASSERT_TRUE(doctor.process);
  for (const auto& datagram : test_support::MixedExportDatagrams(secs, 0)) {
    senders.Send(datagram, doctor.port);
  }
  const test_support::ChildResult diagnosed = doctor.process->Wait(20s);
  ASSERT_EQ(diagnosed.exit_status, 0) << diagnosed.out << diagnosed.err;
  const nlohmann::json report = nlohmann::json::parse(diagnosed.out);
  ASSERT_EQ(report["streams"].size(), kMixedSenders) << diagnosed.out;
  for (const nlohmann::json& stream : report["streams"]) {
    const auto port = stream["port"].get<std::uint16_t>();
    ASSERT_EQ(live_streams.count(port), 1u) << diagnosed.out;
    const std::size_t i = static_cast<std::size_t>(
        std::find(senders.ports.begin(), senders.ports.end(), port) - senders.ports.begin());
    EXPECT_EQ(stream["exporter"], "127.0.0.1");
    EXPECT_EQ(stream["version"], VersionOf(i)) << diagnosed.out;
    EXPECT_EQ(stream["domain"], DomainOf(i)) << diagnosed.out;
    EXPECT_EQ(stream["datagrams"], live_streams.at(port).datagrams) << diagnosed.out;
    EXPECT_EQ(stream["records"], live_streams.at(port).records) << diagnosed.out;
  }
  EXPECT_EQ(report["more_streams"], false);
}

}  // namespace
}  // namespace cli_test
