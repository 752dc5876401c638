// The log text when memory runs out while it compacts itself.

#include <gtest/gtest.h>

#include <string>

#include "log/log_text.h"
#include "tests/support/allocation_failure.h"

namespace {

constexpr std::size_t kMiB = 1024 * 1024;
const std::string kLong(700 * 1024, 'x');  // two lines per 2 MiB block

std::string Numbered(char c) {
  return std::string(1, c) + kLong;
}

TEST(LogTextOutOfMemory, ACompactionCutShortLeavesTheTextWholeAndTheNextOneSucceeds) {
  LogText text;
  for (const char c : {'a', 'b', 'c', 'd', 'e', 'f', 'g'}) {
    text.AppendLine(Numbered(c));
  }
  const std::string kept = Numbered('a') + "\r\n" + Numbered('b') + "\r\n" + Numbered('c') + "\r\n";
  {
    // Removing four of the lines leaves more dead than live bytes, and the compaction starts;
    // its first new block is granted and its second refused.
    const AllocationFailure failure(kMiB, 1);
    text.Remove({3, 0}, {7, 0});
    EXPECT_EQ(failure.Failed(), 1) << "the compaction did not run into the refusal";
  }
  EXPECT_EQ(text.WholeText(), kept);

  text.AppendLine("after");
  text.Remove({3, 0}, {4, 0});  // compacts again, with memory to spare now
  EXPECT_EQ(text.WholeText(), kept);
  EXPECT_EQ(text.Line(0), Numbered('a'));
}

}  // namespace
