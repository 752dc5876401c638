// ambrel's command line as users meet it: help, version, bad input, commands not built in yet.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "tests/cli/ambrel_runner.h"

namespace cli_test {
namespace {

TEST(AmbrelUsage, VersionAndHelpOfEveryCommand) {
  const test_support::ChildResult version = RunAmbrel({"--version"});
  EXPECT_EQ(version.exit_status, 0);
  EXPECT_EQ(version.out, "ambrel 2.0\n");
  EXPECT_EQ(version.err, "");
  // The empty string stands for ambrel itself: it runs "ambrel --help", while "listen" runs
  // "ambrel listen --help" and must show "Usage: ambrel listen".
  for (const std::string command : {"", "listen", "read", "check", "send", "doctor"}) {
    std::vector<std::string> args = {"--help"};
    if (!command.empty()) {
      args.insert(args.begin(), command);
    }
    const test_support::ChildResult help = RunAmbrel(args);
    EXPECT_EQ(help.exit_status, 0) << command;
    EXPECT_NE(help.out.find("Usage: ambrel" + (command.empty() ? "" : " " + command)),
              std::string::npos)
        << help.out;
    EXPECT_EQ(help.err, "") << command;
  }
}

// The manual page writes "--port" as "\-\-port", as troff wants.
std::string ManPageSpelling(const std::string& option) {
  std::string spelled;
  for (const char c : option) {
    // Hyphens inside the name are escaped too: "--template-wait" becomes "\-\-template\-wait".
    spelled += c == '-' ? std::string("\\-") : std::string(1, c);
  }
  return spelled;
}

TEST(AmbrelUsage, TheManualPageNamesEveryOptionOfTheHelp) {
  std::ifstream file(KA_AMBREL_MAN_PATH);
  const std::string manual((std::istreambuf_iterator<char>(file)),
                           std::istreambuf_iterator<char>());
  // A file that cannot be opened also reads as empty, so this stops the test with the path instead
  // of a failure for each option.
  ASSERT_FALSE(manual.empty()) << KA_AMBREL_MAN_PATH;
  // Takes long options only: two hyphens, a lower-case letter, then letters and hyphens, so an "="
  // or a space ends the name.
  const std::regex option(R"(--[a-z][a-z-]*)");
  int options = 0;
  for (const std::string command : {"", "listen", "read", "check", "send", "doctor"}) {
    std::vector<std::string> args = {"--help"};
    if (!command.empty()) {
      args.insert(args.begin(), command);
    }
    // Kept in a variable because the regex iterators point into the text while the loop runs.
    const std::string help = RunAmbrel(args).out;
    for (auto it = std::sregex_iterator(help.begin(), help.end(), option);
         it != std::sregex_iterator(); ++it) {
      ++options;
      EXPECT_NE(manual.find(ManPageSpelling(it->str())), std::string::npos)
          << "ambrel " << command << " --help names " << it->str() << ", ambrel(1) does not";
    }
  }
  // Counts mentions, not distinct options, so one that several commands share counts each time.
  // The floor keeps the test from passing when the help yields no options and the loop checks
  // nothing.
  EXPECT_GT(options, 20);
}

// The ports 0 and 65536 lie just outside the accepted range, one on each side.
TEST(AmbrelUsage, BadInputGivesAMessageAndStatusTwo) {
  struct Case {
    std::vector<std::string> args;
    std::string first_line;
  };
  const Case cases[] = {
      {{}, "ambrel: A subcommand is required"},
      {{"lisen"},
       "ambrel: unknown command \"lisen\"; the commands are listen, read, check, send "
       "and doctor"},
      {{"listen", "--prot", "2055"},
       "ambrel: The following arguments were not expected: 2055 --prot"},
      {{"listen", "--port", "0"}, "ambrel: --port 0: out of range, use 1 to 65535"},
      {{"listen", "--port", "65536"}, "ambrel: --port 65536: out of range, use 1 to 65535"},
      {{"listen", "--bind", "203.0.113.250"},
       "ambrel: --bind 203.0.113.250: not an IPv4 address of this machine"},
      {{"listen", "--buffer", "0"},
       "ambrel: --buffer 0: wants bytes from 4096 to 1073741824, or 4K to 1G"},
      {{"send", "--to", "127.0.0.1:9", "--records", "0"},
       "ambrel: --records 0: out of range, use 1 to 99"},
  };
  for (const Case& c : cases) {
    const test_support::ChildResult result = RunAmbrel(c.args);
    EXPECT_EQ(result.exit_status, 2) << c.first_line;
    EXPECT_EQ(result.out, "");
    // rfind from position 0 matches only at the very start, so the message must come first while
    // more text may follow it.
    EXPECT_EQ(result.err.rfind(c.first_line, 0), 0u) << result.err;
    EXPECT_NE(result.err.find("--help' for usage"), std::string::npos) << result.err;
  }
}

// A monitoring system reads status 2 as CRITICAL, so a check that cannot run says UNKNOWN.
TEST(AmbrelUsage, BadCheckInputIsUnknownForTheMonitoringSystem) {
  const test_support::ChildResult result = RunAmbrel({"check", "--port", "0"});
  EXPECT_EQ(result.exit_status, 3);
  // The whole of standard output is this one line, as a monitoring system shows it. Standard error
  // carries the same message in the form the other commands use, and the status is 3 where they
  // give 2.
  EXPECT_EQ(result.out, "AMBREL UNKNOWN - --port 0: out of range, use 1 to 65535\n");
  EXPECT_EQ(result.err.rfind("ambrel: --port 0: out of range", 0), 0u) << result.err;
}

}  // namespace
}  // namespace cli_test
