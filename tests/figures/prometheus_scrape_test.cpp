/*
 * Checks the rendered metrics against the real Prometheus tools, and skips a test where its
 * program is not installed. FiguresWithLoss builds a snapshot with known counts, which
 * RenderPrometheus turns into text. One test serves that text from a MetricsEndpoint, starts a
 * Prometheus server that scrapes it, and polls the server's query API until the counters appear.
 * The other writes the text to a file and has promtool check it.
 */
#include <httplib.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "cli/metrics/metrics_endpoint.h"
#include "figures/exporter_figures.h"
#include "figures/prometheus_text.h"
#include "tests/figures/figures_feed.h"
#include "tests/support/background_process.h"
#include "tests/support/temp_dir.h"
#include "tools/netflow_v5_writer.h"

namespace {

using figures_test::kSecond;

constexpr const char* kPrometheus = "/usr/bin/prometheus";
constexpr const char* kPromtool = "/usr/bin/promtool";

figures::FiguresSnapshot FiguresWithLoss() {
  figures::ExporterFigures figures;
  const auto sender = figures_test::Sender("192.0.2.7");
  const std::int64_t start = 1'700'000'000 * kSecond;
  // Three datagrams of 30 records, the second missing: 60 received, 30 lost.
  for (std::uint32_t sequence : {0u, 60u, 90u}) {
    // The first datagram covers records 0 to 29, so 30 is expected next. 60 arrives instead, which
    // makes 30 lost; 90 is 60 + 30 and adds no loss.
    figures_test::Feed(
        figures, sender,
        nf5::EncodeDatagram({.flow_sequence = sequence}, std::vector<nf5::FlowRecord>(30)),
        start + sequence * 1000);
  }
  // The 3 records come from Decoded alone, as the encoded IPFIX message does not carry the count.
  figures_test::Feed(figures, figures_test::Sender("2001:db8::9"),
                     figures_test::Encode({.version = netflow::ExportVersion::kIpfix}), start,
                     figures_test::Decoded(3));
  return figures.Snapshot(start + kSecond);
}

std::string WriteConfig(const test_support::TempDir& dir, const std::string& target) {
  const std::string path = dir.File("prometheus.yml");
  // The unnamed stream is closed at the end of this statement, so the file is complete before
  // Prometheus is started with it.
  std::ofstream(path) << "global:\n"
                         "  scrape_interval: 1s\n"
                         "  scrape_timeout: 1s\n"
                         "scrape_configs:\n"
                         "  - job_name: ambrel\n"
                         "    static_configs:\n"
                         "      - targets: ['"
                      << target << "']\n";
  return path;
}

// The value of the first sample an instant query returns, once Prometheus has one.
std::optional<std::string> QueryValue(int port, const std::string& query) {
  // No connection, an error status and an empty result all give nullopt, so a caller can simply
  // ask again while the server starts up.
  httplib::Client client("127.0.0.1", port);
  client.set_connection_timeout(1);
  client.set_read_timeout(2);
  const httplib::Params params = {{"query", query}};
  const auto result = client.Get("/api/v1/query", params, httplib::Headers{});
  if (!result || result->status != 200) {
    return std::nullopt;
  }
  // With exceptions turned off, a body that is not JSON comes back as discarded.
  const nlohmann::json answer = nlohmann::json::parse(result->body, nullptr, false);
  if (answer.is_discarded() || answer.value("status", "") != "success" ||
      answer["data"]["result"].empty()) {
    return std::nullopt;
  }
  // A sample is a pair of time and value, and Prometheus sends the value as a string; the tests
  // therefore compare with "30" and not 30.
  return answer["data"]["result"][0]["value"][1].get<std::string>();
}

TEST(PrometheusServer, ScrapesTheEndpointAndAnswersPerExporterCounters) {
  if (access(kPrometheus, X_OK) != 0) {
    GTEST_SKIP() << kPrometheus << " is not installed (scripts/install-deps.sh installs it)";
  }
  const figures::FiguresSnapshot snapshot = FiguresWithLoss();
  // The callback refers to snapshot, which must outlive the endpoint and is declared before it.
  // Each scrape gives the same numbers, so it does not matter how many happen before the query.
  // The 4 datagrams are the three v5 ones and the IPFIX one.
  cli::MetricsEndpoint endpoint(
      [&snapshot] { return figures::RenderPrometheus(snapshot, {.datagrams = 4}); });
  test_support::TempDir dir;
  const int web_port = test_support::FreeLoopbackTcpPort();
  const std::string log = dir.File("prometheus.log");
  test_support::BackgroundProcess prometheus(
      {kPrometheus, "--config.file=" + WriteConfig(dir, endpoint.Authority()),
       "--storage.tsdb.path=" + dir.File("data"),
       "--web.listen-address=127.0.0.1:" + std::to_string(web_port), "--log.level=warn"},
      log);

  const std::string query =
      R"(ambrel_exporter_lost_records_total{exporter="192.0.2.7",version="5"})";
  std::optional<std::string> lost;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(45);
  // Ends early if Prometheus exits, for instance over a bad configuration, instead of waiting out
  // the 45 s; its log is then part of the failure message.
  while (!lost && prometheus.Running() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    lost = QueryValue(web_port, query);
  }
  ASSERT_TRUE(lost) << "Prometheus gave no value for " << query << " within 45 s; its log:\n"
                    << test_support::ReadFileText(log);
  EXPECT_EQ(*lost, "30");
  // These samples belong to the same scrape as the lost records, so they are asked for once,
  // without polling.
  EXPECT_EQ(
      QueryValue(web_port, R"(ambrel_exporter_records_total{exporter="2001:db8::9",version="10"})"),
      "3");
  EXPECT_EQ(QueryValue(web_port, R"(up{job="ambrel"})"), "1");

  const int status = prometheus.Stop();
  // Stopping may end the process by a signal, so a normal exit is not required.
  EXPECT_TRUE(WIFEXITED(status) || WIFSIGNALED(status));
}

TEST(PrometheusServer, PromtoolFindsNoFaultInTheExposition) {
  if (access(kPromtool, X_OK) != 0) {
    GTEST_SKIP() << kPromtool << " is not installed (scripts/install-deps.sh installs it)";
  }
  test_support::TempDir dir;
  const std::string input = dir.File("metrics.txt");
  std::ofstream(input) << figures::RenderPrometheus(FiguresWithLoss(), {.datagrams = 4});
  const std::string output = dir.File("promtool.txt");
  // Both output streams go to the file, so that promtool's complaints can be shown if the check
  // fails.
  const std::string command =
      std::string(kPromtool) + " check metrics < " + input + " > " + output + " 2>&1";
  const int status = std::system(command.c_str());
  // 0 means that the shell ran and promtool itself reported success.
  EXPECT_EQ(status, 0) << test_support::ReadFileText(output);
}

}  // namespace
