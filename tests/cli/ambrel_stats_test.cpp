// ambrel listen --stats and --metrics: the figures table with the socket's row and the sets held
// for a missing template on standard error, and the same figures scraped over HTTP.

#include <gtest/gtest.h>

#include <httplib.h>

#include <csignal>
#include <regex>

#include "tests/cli/ambrel_runner.h"
#include "tests/support/background_process.h"
#include "tests/support/udp_ports.h"
#include "tests/support/wait_until.h"
#include "tools/netflow_v9_writer.h"

namespace cli_test {
namespace {

using namespace std::chrono_literals;

// One v9 data set whose template never comes.
void SendV9WithoutTemplate(std::uint16_t port) {
  const nf5::FlowRecord record = ExampleFlowRecord();
  const std::vector<std::uint8_t> datagram =
      nf9::EncodeV9Packet(nf9::Header{}, false, std::span(&record, 1));
  ASSERT_TRUE(test_support::SendToLoopback(port, datagram));
}

// Scrapes /metrics until the text shows `wanted`, for up to 10 s.
void ScrapeUntilItShows(int metrics_port, const std::string& wanted) {
  httplib::Client client("127.0.0.1", metrics_port);
  std::string scraped;
  EXPECT_TRUE(test_support::WaitUntil(
      [&] {
        const httplib::Result result = client.Get("/metrics");
        scraped = result ? result->body : "";
        return scraped.find(wanted) != std::string::npos;
      },
      10s))
      << scraped;
}

TEST(AmbrelStats, TableWaitingSetsAndPrometheusOfTheSameFigures) {
  const int metrics_port = test_support::FreeLoopbackTcpPort();
  ListeningAmbrel listening = StartListening(
      "listen",
      {"--stats", "60", "--metrics", std::to_string(metrics_port), "--output", "/dev/null"});
  ASSERT_TRUE(listening.process);
  SendV9WithoutTemplate(listening.port);
  SendExports(listening.port, 4);

  // Each sending socket is a stream of its own: the port is the sender's, whatever it is.
  ScrapeUntilItShows(metrics_port, R"(",domain="0",version="5"} 4)");
  listening.process->Signal(SIGTERM);
  const test_support::ChildResult result = listening.process->Wait(20s);

  EXPECT_EQ(result.exit_status, 0) << result.err;
  const std::vector<std::string> lines = Lines(result.err);
  ASSERT_GE(lines.size(), 5u) << result.err;
  EXPECT_EQ(lines[0], "ambrel: serving metrics on http://127.0.0.1:" +
                          std::to_string(metrics_port) + "/metrics");
  EXPECT_EQ(lines[1].rfind("exporter ", 0), 0u) << result.err;
  EXPECT_NE(result.err.find("\nthis socket "), std::string::npos) << result.err;
  EXPECT_NE(result.err.find("\nwaiting: 1 set (48 bytes) for v9 template 256 of 127.0.0.1:"),
            std::string::npos)
      << result.err;
}

// The receive buffer the kernel granted, as asked for: in the table's socket line and as a gauge.
TEST(AmbrelStats, ShowTheReceiveBufferTheKernelGranted) {
  const int metrics_port = test_support::FreeLoopbackTcpPort();
  ListeningAmbrel listening =
      StartListening("listen", {"--buffer", "96K", "--stats", "60", "--metrics",
                                std::to_string(metrics_port), "--output", "/dev/null"});
  ASSERT_TRUE(listening.process);
  ScrapeUntilItShows(metrics_port, "\nambrel_socket_receive_buffer_bytes 98304\n");
  listening.process->Signal(SIGTERM);
  const test_support::ChildResult result = listening.process->Wait(20s);
  EXPECT_EQ(result.exit_status, 0) << result.err;
  EXPECT_NE(
      result.err.find("\nthis socket's receive buffer: 98,304 bytes, as the kernel granted it\n"),
      std::string::npos)
      << result.err;
}

// The copies of --forward: per destination in the table and as counters, the same numbers.
TEST(AmbrelStats, ForwardedCopiesPerDestination) {
  const int metrics_port = test_support::FreeLoopbackTcpPort();
  const std::uint16_t every = test_support::FreeUdpPort();
  const std::uint16_t filtered = test_support::FreeUdpPort();
  ListeningAmbrel listening = StartListening(
      "listen", {"--stats", "60", "--metrics", std::to_string(metrics_port), "--output",
                 "/dev/null", "--forward", "127.0.0.1:" + std::to_string(every), "--forward",
                 "127.0.0.1:" + std::to_string(filtered) + ",from=10.0.0.0/8"});
  ASSERT_TRUE(listening.process);
  SendExports(listening.port, 4);

  const std::string destination = "127.0.0.1:" + std::to_string(every);
  ScrapeUntilItShows(metrics_port, "\nambrel_forwarded_datagrams_total{destination=\"" +
                                       destination + "\",from=\"\"} 4\n");
  ScrapeUntilItShows(metrics_port, "\nambrel_forward_failed_datagrams_total{destination=\"" +
                                       destination + "\",from=\"\"} 0\n");
  ScrapeUntilItShows(metrics_port, "\nambrel_forwarded_datagrams_total{destination=\"127.0.0.1:" +
                                       std::to_string(filtered) + "\",from=\"10.0.0.0/8\"} 0\n");
  listening.process->Signal(SIGTERM);
  const test_support::ChildResult result = listening.process->Wait(20s);
  EXPECT_EQ(result.exit_status, 0) << result.err;
  EXPECT_NE(result.err.find("ambrel: forwarding every datagram to " + destination +
                            ", from this host's address\n"),
            std::string::npos)
      << result.err;
  const std::regex every_row("\n" + destination + " +all +this host +4 +0\n");
  const std::regex filtered_row("\n127\\.0\\.0\\.1:" + std::to_string(filtered) +
                                " +10\\.0\\.0\\.0/8 +this host +0 +0\n");
  EXPECT_TRUE(std::regex_search(result.err, every_row)) << result.err;
  EXPECT_TRUE(std::regex_search(result.err, filtered_row)) << result.err;
}

}  // namespace
}  // namespace cli_test
