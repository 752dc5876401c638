// ambrel doctor on a free port of 127.0.0.1: its verdict, its JSON and its exit statuses.

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>

#include <nlohmann/json.hpp>

#include "tests/cli/ambrel_runner.h"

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
