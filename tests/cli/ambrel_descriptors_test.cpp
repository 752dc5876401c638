// ambrel started with standard descriptors closed, writing its report where nothing fits, or
// naming files whose names hold control characters.

#include <gtest/gtest.h>

#include "tests/cli/ambrel_runner.h"
#include "tests/support/temp_dir.h"
#include "tests/support/udp_ports.h"

namespace cli_test {
namespace {

TEST(AmbrelDescriptors, AClosedStandardErrorLeavesTheOutputFileClean) {
  test_support::TempDir dir;
  const std::string file = dir.File("lines.txt");
  const test_support::ChildResult result = RunAmbrelRedirected(
      {"listen", "--bind", "127.0.0.1", "--port", std::to_string(test_support::FreeUdpPort()),
       "--output", file, "--stats", "0.2", "--duration", "0.7"},
      "2>&-");
  EXPECT_EQ(result.exit_status, 0) << result.out;
  // The figures table went nowhere instead of into the report file.
  EXPECT_EQ(test_support::ReadBytes(file), "time,version,count,peer\n");
}

TEST(AmbrelDescriptors, AClosedStandardOutputTakesTheLinesWithoutAnError) {
  const test_support::ChildResult result =
      RunAmbrelRedirected({"listen", "--bind", "127.0.0.1", "--port",
                           std::to_string(test_support::FreeUdpPort()), "--duration", "0.2"},
                          ">&-");
  EXPECT_EQ(result.exit_status, 0) << result.err;
  EXPECT_EQ(result.err, "");
}

TEST(AmbrelDescriptors, ASummaryThatCannotBeWrittenIsAFailure) {
  struct Case {
    std::vector<std::string> args;
    int status;
  };
  const Case cases[] = {
      {{"send", "--to", "127.0.0.1:9", "--count", "1", "--rate", "0"}, 1},
      {{"--help"}, 1},
      // The doctor's own "could not look", not "a cause was found".
      {{"doctor", "--bind", "127.0.0.1", "--port", "9", "--seconds", "0.1"}, 3},
  };
  for (const Case& c : cases) {
    const test_support::ChildResult result = RunAmbrelRedirected(c.args, ">/dev/full");
    EXPECT_EQ(result.exit_status, c.status) << c.args[0] << ": " << result.err;
    EXPECT_NE(result.err.find("No space left on device"), std::string::npos)
        << c.args[0] << ": " << result.err;
  }
}

TEST(AmbrelMessages, NamesAreEscapedSoTheyCannotForgeALine) {
  const test_support::ChildResult result = RunAmbrel({"read", "/nonexistent/a\nb\x1b[2J.pcap"});
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_EQ(result.err.rfind("ambrel: cannot read capture /nonexistent/a\\nb\\x1B[2J.pcap", 0), 0u)
      << result.err;
  EXPECT_EQ(Lines(result.err).size(), 1u) << result.err;
}

}  // namespace
}  // namespace cli_test
