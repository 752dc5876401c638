// Firewall listings are read by running programs: exactly the arguments given, no shell.
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "capture/listener/wake_signal.h"
#include "doctor/system/fixed_command.h"
#include "tests/support/process_table.h"
#include "tests/support/wait_until.h"

namespace doctor {
namespace {

using namespace std::chrono_literals;

// Runs real programs through RunFixedCommand and checks whether the program was found, whether it
// succeeded and what it printed. Shell syntax in an argument must come back as plain text, and a
// run ends early at its time limit or when the descriptor of a WakeSignal is raised. Elapsed times
// show which of these ended a run.
TEST(FixedCommand, PassesArgumentsUnchangedWithoutAShell) {
  const CommandOutput output = RunFixedCommand("echo", {"2055; touch /tmp/x", "$(id)", "`id`"}, 5s);
  EXPECT_TRUE(output.found);
  EXPECT_TRUE(output.success);
  EXPECT_EQ(output.text, "2055; touch /tmp/x $(id) `id`\n");
}

TEST(FixedCommand, FailuresMissingProgramsAndHangsAreNoSuccess) {
  struct Case {
    const char* name;
    std::string program;
    std::vector<std::string> arguments;
    bool found;
  };
  // found and success are separate: a program that exits with 1 or is killed was still found. A
  // name with a path in it is refused as not found.
  const Case cases[] = {
      {"exit status 1", "false", {}, true},
      {"killed after the limit", "sleep", {"30"}, true},
      {"not installed", "no-such-program-here", {}, false},
      {"a path is not a program name", "../bin/true", {}, false},
  };
  for (const Case& c : cases) {
    const auto start = std::chrono::steady_clock::now();
    const CommandOutput output = RunFixedCommand(c.program, c.arguments, 300ms);
    EXPECT_EQ(output.found, c.found) << c.name;
    EXPECT_FALSE(output.success) << c.name;
    // The bound is loose for slow machines but well below the 30 s that sleep would take if the
    // limit did not work.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s) << c.name;
  }
}

TEST(FixedCommand, ACancelKillsTheCommandAtOnce) {
  capture::WakeSignal cancel;
  cancel.Raise();  // before the start: the command is killed as soon as it runs
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(RunFixedCommand("sleep", {"30"}, 5s, cancel.Fd()).success);
  // Below the 5 s limit, so the cancel ended the run and not the limit.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);

  // Raised while the command runs: once "sleep" is a child of this process.
  capture::WakeSignal later;
  // The raiser thread writes ran and raised; they are read only after join.
  bool ran = false;
  std::chrono::steady_clock::time_point raised;
  std::thread raiser([&] {
    ran =
        test_support::WaitUntil([] { return !test_support::ChildrenNamed("sleep").empty(); }, 10s);
    // Taken before Raise, so that the measured time covers the whole way from the signal to the
    // return.
    raised = std::chrono::steady_clock::now();
    later.Raise();
  });
  EXPECT_FALSE(RunFixedCommand("sleep", {"30"}, 5s, later.Fd()).success);
  // Taken before join, so that waiting for the thread does not count.
  const auto ended = std::chrono::steady_clock::now();
  raiser.join();
  EXPECT_TRUE(ran) << "sleep did not start within 10 s";
  EXPECT_LT(ended - raised, 1s);
}

}  // namespace
}  // namespace doctor
