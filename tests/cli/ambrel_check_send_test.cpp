// ambrel check's plugin statuses and ambrel send's exports, against each other on 127.0.0.1.

#include <gtest/gtest.h>

#include <csignal>

#include "tests/cli/ambrel_runner.h"
#include "tests/support/export_datagrams.h"
#include "tests/support/sflow_datagram.h"
#include "tests/support/udp_ports.h"

namespace cli_test {
namespace {

using namespace std::chrono_literals;

// The -1 stands for a check that never started; it matches none of the statuses expected below, so
// such a run fails its test.
struct CheckRun {
  int exit_status = -1;
  std::string line;
};

// Starts the check, sends `datagrams` exports of `version` (if any), and waits for the verdict.
CheckRun Check(const std::vector<std::string>& args, int datagrams,
               const std::string& version = "5") {
  ListeningAmbrel check = StartListening("check", args);
  if (!check.process) {
    return {};
  }
  if (datagrams > 0) {
    SendExports(check.port, datagrams, {"--version", version});
  }
  // Returns once the check has given its verdict and exited, or at the latest when the 20 s are
  // up.
  const test_support::ChildResult result = check.process->Wait(20s);
  // Holds for every verdict, bad ones included: the plugin's message belongs on standard output
  // alone.
  EXPECT_EQ(result.err, "");
  return {result.exit_status, result.out};
}

TEST(AmbrelCheck, OkNamesSendersAndVersionsOfWhatArrived) {
  for (const auto& [version, shown] : {std::pair{"5", "(v5)"}, {"9", "(v9)"}, {"10", "(IPFIX)"}}) {
    const CheckRun run = Check({"--within", "10"}, 3, version);
    EXPECT_EQ(run.exit_status, 0) << run.line;
    // Searching backwards from position 0 can match only at the start, so 0 means "begins with".
    // What follows " in " is left open, as it depends on timing.
    EXPECT_EQ(
        run.line.rfind("AMBREL OK - 3 datagrams from 127.0.0.1 " + std::string(shown) + " in ", 0),
        0u)
        << run.line;
  }
}

// The statuses follow the monitoring plugin convention: 0 is OK, 1 warning, 2 critical and 3
// unknown.
TEST(AmbrelCheck, CriticalWarningAndUnknown) {
  const CheckRun nothing = Check({"--within", "0.3"}, 0);
  EXPECT_EQ(nothing.exit_status, 2);
  EXPECT_EQ(nothing.line.rfind("AMBREL CRITICAL - no datagrams on 127.0.0.1:", 0), 0u)
      << nothing.line;

  const CheckRun others = Check({"--within", "1", "--from", "192.0.2.1"}, 2);
  EXPECT_EQ(others.exit_status, 2);
  EXPECT_NE(others.line.find("(2 datagrams from other senders: 127.0.0.1)"), std::string::npos)
      << others.line;

  // Two datagrams in half a second make about 4 a second, far below 1000. Something did arrive, so
  // this is a warning and not critical.
  const CheckRun slow = Check({"--within", "0.5", "--min-rate", "1000"}, 2);
  EXPECT_EQ(slow.exit_status, 1);
  EXPECT_NE(slow.line.find("is below the minimum of 1000.00/s"), std::string::npos) << slow.line;

  // Keeps a port occupied, so that the check cannot bind it and has to answer "unknown" instead of
  // judging the traffic.
  ListeningAmbrel holder = StartListening("listen", {});
  ASSERT_TRUE(holder.process);
  const test_support::ChildResult taken =
      RunAmbrel({"check", "--bind", "127.0.0.1", "--port", std::to_string(holder.port)});
  EXPECT_EQ(taken.exit_status, 3);
  EXPECT_EQ(taken.out,
            "AMBREL UNKNOWN - Could not bind socket. Address and port are already in "
            "use. (127.0.0.1:" +
                std::to_string(holder.port) + ")\n");
  // The holder was started without a count or a duration, so it has to be told to end.
  holder.process->Signal(SIGTERM);
  holder.process->Wait(20s);
}

// v9 export packets 1, 2 and 5 of one source, 2 missing, and one sFlow datagram: 2 of 6 units.
TEST(AmbrelCheck, LossBySequenceNumbersAboveTheMaximumWarns) {
  // Numbers 3 and 4 never come, so 2 are lost of the 5 that v9 should have sent. The sFlow
  // datagram adds one unit without loss, and 2 of 6 is 33.33%: above a maximum of 10, below one of
  // 40.
  for (const auto& [max_loss, status] : {std::pair{"10", 1}, std::pair{"40", 0}}) {
    ListeningAmbrel check = StartListening("check", {"--within", "1", "--max-loss", max_loss});
    ASSERT_TRUE(check.process);
    const test_support::LoopbackSender exporter;
    for (const std::uint32_t sequence : {1u, 2u, 5u}) {
      ASSERT_TRUE(exporter.Send(check.port,
                                test_support::EncodeV9({.count = 1, .sequence = sequence}, 20)));
    }
    ASSERT_TRUE(test_support::SendToLoopback(
        check.port, test_support::SflowDatagram::V4Agent({127, 0, 0, 1}).CounterSample().Build()));
    const test_support::ChildResult result = check.process->Wait(20s);
    EXPECT_EQ(result.exit_status, status) << result.out;
    EXPECT_NE(result.out.find("(v9, sFlow v5)"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find(" loss=33.33%\n"), std::string::npos) << result.out;
  }
}

TEST(AmbrelSend, ReportsWhatWentOutAndWhatWasRefused) {
  // The count makes the listener exit by itself after the fourth datagram, which also closes the
  // port for the refused run below.
  ListeningAmbrel listening = StartListening("listen", {"--count", "4"});
  ASSERT_TRUE(listening.process);
  const test_support::ChildResult sent =
      RunAmbrel({"send", "--to", "127.0.0.1:" + std::to_string(listening.port), "--version", "9",
                 "--count", "4", "--records", "2", "--rate", "200"});
  EXPECT_EQ(sent.exit_status, 0) << sent.err;
  EXPECT_EQ(sent.out.rfind("sent 4 NetFlow v9 datagrams of 2 records (", 0), 0u) << sent.out;
  const test_support::ChildResult listened = listening.process->Wait(20s);
  const std::vector<std::string> lines = Lines(listened.out);
  // A header and one line for each datagram. Asserted, because the lines are indexed next.
  ASSERT_EQ(lines.size(), 5u) << listened.out;
  // The first packet carries the template as well: three records.
  EXPECT_NE(lines[1].find(",9,3,127.0.0.1"), std::string::npos) << lines[1];
  // Without the template, the second packet counts just the two records asked for.
  EXPECT_NE(lines[2].find(",9,2,127.0.0.1"), std::string::npos) << lines[2];

  // Nothing listens on the port now: every datagram after the first comes back refused.
  const test_support::ChildResult refused =
      RunAmbrel({"send", "--to", "127.0.0.1:" + std::to_string(listening.port), "--count", "3",
                 "--rate", "50"});
  // Refusals are told in the summary but are no failure of the command.
  EXPECT_EQ(refused.exit_status, 0) << refused.err;
  EXPECT_NE(refused.out.find("refused"), std::string::npos) << refused.out;
}

TEST(AmbrelSend, AnInterruptEndsASlowRateAtOnce) {
  ListeningAmbrel listening = StartListening("listen", {"--count", "1"});
  ASSERT_TRUE(listening.process);
  // One datagram each 10 s: the first goes at once, then the sender waits.
  test_support::ChildProcess sender(
      {KA_AMBREL_PATH, "send", "--to", "127.0.0.1:" + std::to_string(listening.port), "--count",
       "3", "--rate", "0.1"},
      kFixedEnvironment);
  // The listener exits on its first datagram, so once it has ended the sender is known to be in
  // its 10 s pause when the signal comes.
  ASSERT_EQ(listening.process->Wait(20s).exit_status, 0);
  sender.Signal(SIGINT);
  // Left alone, three datagrams at 0.1 a second need some 20 s, so an end within 5 s can only come
  // from the interrupt.
  const test_support::ChildResult sent = sender.Wait(5s);
  EXPECT_FALSE(sent.timed_out);
  EXPECT_EQ(sent.exit_status, 0) << sent.err;
  // The summary is still written after an interrupt and counts only what went out, 1 of the 3
  // asked for.
  EXPECT_EQ(sent.out.rfind("sent 1 NetFlow v5 datagrams", 0), 0u) << sent.out;
}

}  // namespace
}  // namespace cli_test
