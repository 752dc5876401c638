#include "cli/output/line_output.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>

#include "tests/support/temp_dir.h"

namespace cli {
namespace {

std::string Contents(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream contents;
  contents << in.rdbuf();
  return contents.str();
}

// Datagram i has i % 3 lines, so some give none.
std::string LinesOf(int i) {
  std::string lines;
  for (int line = 0; line < i % 3; ++line) {
    lines += "datagram " + std::to_string(i) + " line " + std::to_string(line) + "\n";
  }
  return lines;
}

// Many blocks go through the writing thread: they arrive whole and in order, every datagram is
// counted once, and an old file keeps its contents until the first block is written over it.
TEST(LineOutput, BlocksReachTheFileInOrderAndEveryDatagramIsCounted) {
  test_support::TempDir dir;
  const std::string file = dir.File("lines.txt");
  const std::string old(4 * LineOutput::kBlockBytes, 'x');
  std::ofstream(file, std::ios::binary) << old;

  LineOutput output(file);
  output.Buffer() += "header\n";
  output.LinesAdded(0);
  output.Buffer() += LinesOf(1);
  output.LinesAdded();
  EXPECT_EQ(Contents(file), old) << "nothing is cut before a block is written";

  std::string expected = "header\n" + LinesOf(1);
  constexpr int kDatagrams = 200'000;  // about 70 blocks
  for (int i = 2; i <= kDatagrams; ++i) {
    const std::string lines = LinesOf(i);
    output.Buffer() += lines;
    expected += lines;
    output.LinesAdded();
  }
  EXPECT_LE(output.WrittenDatagrams(), static_cast<std::uint64_t>(kDatagrams));
  output.Finish();
  EXPECT_EQ(output.WrittenDatagrams(), static_cast<std::uint64_t>(kDatagrams));
  EXPECT_EQ(Contents(file), expected);
}

// The write fails on the writing thread (or at once, line-buffered); the thread that makes the
// lines hears of it at its next hand-over, and at every one after: nothing later is written,
// nothing counted.
TEST(LineOutput, AFailedWriteIsThrownWhereLinesAreMadeAndFromThenOn) {
  for (const bool line_buffered : {false, true}) {
    SCOPED_TRACE(line_buffered ? "line-buffered" : "in blocks");
    LineOutput output("/dev/full", line_buffered);
    const std::string block(LineOutput::kBlockBytes, '\n');
    auto add_blocks = [&](int blocks) {
      for (int i = 0; i < blocks; ++i) {
        output.Buffer() += block;
        output.LinesAdded();
      }
    };
    // Hand-overs wait once a few blocks wait, so the failure is known long before 100.
    EXPECT_THROW(add_blocks(100), std::system_error);
    for (int attempt = 0; attempt < 2; ++attempt) {
      try {
        output.Flush();
        ADD_FAILURE() << "a flush after a failed write succeeded";
      } catch (const std::system_error& error) {
        EXPECT_EQ(std::string(error.what()), "write: No space left on device");
      }
    }
    EXPECT_EQ(output.WrittenDatagrams(), 0u);
  }
}

}  // namespace
}  // namespace cli
