// ambrel doctor on a free port of 127.0.0.1: its verdict, its JSON and its exit statuses.

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "tests/cli/ambrel_runner.h"
#include "tests/support/export_datagrams.h"
#include "tests/support/private_network.h"
#include "tests/support/udp_ports.h"

namespace cli_test {
namespace {

using namespace std::chrono_literals;

TEST(AmbrelDoctor, ExportsThatArriveGiveZeroAndSilenceNamesItsCause) {
  ListeningAmbrel arriving = StartListening("doctor", {"--seconds", "1"});
  ASSERT_TRUE(arriving.process);
  SendExports(arriving.port, 3);
  const test_support::ChildResult arrived = arriving.process->Wait(20s);
  EXPECT_EQ(arrived.exit_status, 0) << arrived.out << arrived.err;
  EXPECT_FALSE(Lines(arrived.out).empty());
  EXPECT_NE(arrived.out.find("[pass]"), std::string::npos) << arrived.out;

  ListeningAmbrel silent = StartListening("doctor", {"--seconds", "1", "--format", "json"});
  ASSERT_TRUE(silent.process);
  const test_support::ChildResult nothing = silent.process->Wait(20s);
  EXPECT_EQ(nothing.exit_status, 1) << nothing.out << nothing.err;
  ASSERT_EQ(Lines(nothing.out).size(), 1u) << "one JSON object on one line: " << nothing.out;
  const nlohmann::json report = nlohmann::json::parse(nothing.out);
  // Other tests may export to other ports of this host meanwhile, which the packet watch rightly
  // names; what matters here is that silence on the port is a cause, never "it arrives".
  EXPECT_NE(report["cause"], "arrives") << nothing.out;
  EXPECT_FALSE(report["cause"].get<std::string>().empty()) << nothing.out;
  EXPECT_FALSE(report["verdict"].get<std::string>().empty());
  EXPECT_FALSE(report["checks"].empty());
}

// On a collector host the port is held by the collector: watching beside it, exports that reach
// the machine are the answer, not the holder. In a network of its own, so that other programs'
// drops and strays on this host do not enter the verdict. Returns what went wrong, if anything.
std::string WatchBesideTheHolder() {
  ListeningAmbrel holder = StartListening("listen", {});
  if (!holder.process) {
    return "the holder did not start";
  }
  test_support::ChildProcess doctor(
      {KA_AMBREL_PATH, "doctor", "--watch", "--bind", "127.0.0.1", "--port",
       std::to_string(holder.port), "--seconds", "2", "--format", "json"},
      kFixedEnvironment);
  std::atomic<bool> judged = false;
  std::thread exporter([&] {
    const test_support::LoopbackSender sender;
    const std::vector<std::uint8_t> datagram = test_support::EncodeV9({});
    while (!judged) {
      sender.Send(holder.port, datagram);
      std::this_thread::sleep_for(100ms);
    }
  });
  const test_support::ChildResult result = doctor.Wait(30s);
  judged = true;
  exporter.join();
  std::string problems;
  const nlohmann::json report = nlohmann::json::parse(result.out, nullptr, false);
  if (result.exit_status != 0 || report.is_discarded() || report["cause"] != "arrives") {
    problems += "the doctor did not say the exports arrive: " + result.out + result.err + "\n";
  }
  if (result.out.find("watched it through a packet socket") == std::string::npos) {
    problems += "the doctor did not say it watched: " + result.out + "\n";
  }
  holder.process->Signal(SIGTERM);
  const test_support::ChildResult held = holder.process->Wait(10s);
  if (Lines(held.out).empty()) {
    problems += "the holder lost its datagrams: " + held.err + "\n";
  }
  return problems;
}

TEST(AmbrelDoctor, WatchingBesideTheHolderJudgesFromThePacketsAndBindsNothing) {
  if (!test_support::CanMakeNetworkNamespaces()) {
    GTEST_SKIP() << "packet sockets and a network of its own need root";
  }
  EXPECT_EQ(test_support::RunInPrivateNetwork(WatchBesideTheHolder), "");
}

TEST(AmbrelDoctor, CtrlCEndsTheWatchAtOnce) {
  for (const int signal_number : {SIGINT, SIGTERM}) {
    ListeningAmbrel doctor = StartListening("doctor", {"--seconds", "30"});
    ASSERT_TRUE(doctor.process);
    const auto start = std::chrono::steady_clock::now();
    doctor.process->Signal(signal_number);
    const test_support::ChildResult result = doctor.process->Wait(20s);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s) << signal_number;
    EXPECT_EQ(result.exit_status, 3) << result.err << " signal " << result.signal;
    EXPECT_EQ(result.err, "ambrel: doctor: interrupted\n");
    EXPECT_EQ(result.out, "");
  }
}

TEST(AmbrelDoctor, APortOutOfRangeIsBadUsage) {
  EXPECT_EQ(RunAmbrel({"doctor", "--port", "70000"}).exit_status, 2);
}

}  // namespace
}  // namespace cli_test
