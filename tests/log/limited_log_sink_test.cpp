// The log's limit: which lines of a capture reach the log, the stop it asks for once full, and
// its message.

#include "log/limited_log_sink.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "log/log_text.h"
#include "text/line_sink.h"

namespace {

// Limits in the tests are written as multiples of this, so they stay right if the index size
// changes.
constexpr std::size_t kCost = 5 + LogText::kLineIndexBytes;  // of a five-byte line

// The log: what reached it, one entry per hand-over.
class HandOvers final : public netflow::LineSink {
 public:
  void Push(std::string_view line) override { batches.push_back({std::string(line)}); }
  // Copies the lines and then empties the caller's vector, so the caller can fill it again for the
  // next datagram.
  void PushAll(std::vector<std::string>& lines) override {
    batches.push_back(lines);
    lines.clear();
  }
  // Joins the batches in order, for tests that care about which lines arrived and not how they
  // were grouped.
  std::vector<std::string> Lines() const {
    std::vector<std::string> all;
    for (const std::vector<std::string>& batch : batches) {
      all.insert(all.end(), batch.begin(), batch.end());
    }
    return all;
  }

  std::vector<std::vector<std::string>> batches;
};

using Datagram = std::vector<std::string>;  // the lines a report makes of it

// Ties a limited sink to a recording log and counts how often it asks for the stop.
struct Limited {
  explicit Limited(std::size_t limit) : sink(log, limit) {}
  // Plays the report: the sink runs the first callback and hands it a place to push lines to, and
  // calls the second when the capture should stop.
  void Take(const Datagram& lines) {
    sink.Take(
        [&](netflow::LineSink& into) {
          for (const std::string& line : lines) {
            into.Push(line);
          }
        },
        [&] { ++stops; });
  }

  // Declared before the sink, which is constructed with it; members are initialised in this order.
  HandOvers log;
  LimitedLogSink sink;
  int stops = 0;
};

// Here logged is the flat list expected in the log, and full also decides whether one stop or none
// is expected.
struct LimitCase {
  const char* name;
  std::size_t limit;
  std::vector<Datagram> datagrams;
  std::vector<std::string> logged;
  bool full;
};

TEST(LimitedLogSink, ALinePassesOnlyWhileItFitsAndTheFirstThatDoesNotFillsTheLog) {
  // Filling the limit exactly does not make the log full; the first line that does not fit does.
  // In the fifth case two lines leave kCost - 1 bytes: "line3" needs one more and closes the log,
  // and "ab", which would still fit in the remaining room, is kept out. That way the log has no
  // hole in the middle.
  const LimitCase cases[] = {
      {"no limit", SIZE_MAX, {{"line1", "line2"}, {"line3"}}, {"line1", "line2", "line3"}, false},
      {"a line that fits exactly", kCost, {{"line1"}}, {"line1"}, false},
      {"a byte short", kCost - 1, {{"line1"}, {"line2"}}, {}, true},
      {"the rest of its datagram is lost",
       2 * kCost,
       {{"line1"}, {"line2", "line3", "line4"}},
       {"line1", "line2"},
       true},
      {"nothing shorter passes after it",
       2 * kCost + kCost - 1,
       {{"line1", "line2"}, {"line3"}, {"ab"}},
       {"line1", "line2"},
       true},
      {"an empty datagram costs nothing", kCost, {{}, {"line1"}, {}}, {"line1"}, false},
  };
  for (const LimitCase& c : cases) {
    SCOPED_TRACE(c.name);
    Limited limited(c.limit);
    for (const Datagram& datagram : c.datagrams) {
      limited.Take(datagram);
    }
    EXPECT_EQ(limited.log.Lines(), c.logged);
    EXPECT_EQ(limited.sink.Lines(), c.logged.size());
    EXPECT_EQ(limited.sink.Full(), c.full);
    EXPECT_EQ(limited.stops, c.full ? 1 : 0) << "a full log asks once for the stop";
  }
}

TEST(LimitedLogSink, EachDatagramsLinesReachTheLogInOneHandOver) {
  Limited limited(SIZE_MAX);
  limited.Take({"a1", "a2", "a3"});
  limited.Take({});
  limited.Take({"b1"});
  // Three datagrams but two batches: the empty one causes no hand-over at all.
  EXPECT_EQ(limited.log.batches,
            (std::vector<std::vector<std::string>>{{"a1", "a2", "a3"}, {"b1"}}));
}

// A report that breaks part-way keeps the lines it made, and a log it filled still stops.
TEST(LimitedLogSink, AReportThatThrowsKeepsItsEarlierLinesAndAFullLogStillStops) {
  const struct {
    const char* name;
    std::size_t limit;
    bool full;
  } cases[] = {{"room left", 10 * kCost, false}, {"filled before the failure", kCost, true}};
  // With a limit of kCost, line1 takes all the room and line2 fills the log before the exception.
  // The stop must be requested even though Take ends by throwing, or the capture would go on with
  // a full log.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HandOvers log;
    LimitedLogSink sink(log, c.limit);
    int stops = 0;
    EXPECT_THROW(sink.Take(
                     [](netflow::LineSink& into) {
                       into.Push("line1");
                       into.Push("line2");
                       throw std::runtime_error("the report broke");
                     },
                     [&] { ++stops; }),
                 std::runtime_error);
    // Only the first line is compared, because with room left the second one is in the log too.
    EXPECT_EQ(log.Lines().front(), "line1");
    EXPECT_EQ(sink.Full(), c.full);
    EXPECT_EQ(stops, c.full ? 1 : 0);
  }
}

TEST(LimitedLogSink, OnceFullNoReportRuns) {
  Limited limited(kCost - 1);
  limited.Take({"line1"});
  ASSERT_TRUE(limited.sink.Full());
  bool ran = false;
  // Calls the sink directly, since the helper would not show whether the report was run.
  limited.sink.Take([&](netflow::LineSink&) { ran = true; }, [] {});
  EXPECT_FALSE(ran) << "the stop is on its way: no datagram is worth its report";
}

TEST(LimitedLogSink, TheFullLogSaysHowManyLinesAndMebibytesOfTextItHolds) {
  // 524,286 bytes plus 2 for the line end make 524,288, so each pair of lines is exactly 1 MiB of
  // text.
  constexpr std::size_t kHalfMebibyteLine = 512 * 1024 - 2;  // with its CR LF, half a MiB
  const struct {
    const char* name;
    std::size_t line_bytes;
    int lines;
    const char* text;
  } cases[] = {
      {"a few lines", 5, 3,
       "The log is full (3 lines, 0 MiB). The capture was stopped; save the log and start "
       "again."},
      {"half a MiB rounds up", kHalfMebibyteLine, 1,
       "The log is full (1 lines, 1 MiB). The capture was stopped; save the log and start "
       "again."},
      {"one and a half rounds up", kHalfMebibyteLine, 3,
       "The log is full (3 lines, 2 MiB). The capture was stopped; save the log and start "
       "again."},
      {"the index is not text", kHalfMebibyteLine, 2,
       "The log is full (2 lines, 1 MiB). The capture was stopped; save the log and start "
       "again."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::size_t cost = c.line_bytes + LogText::kLineIndexBytes;
    // Room for the wanted lines and one byte too little for another. The loop below pushes one
    // more than that, and this last line fills the log without being counted in the message.
    Limited limited(static_cast<std::size_t>(c.lines) * cost + cost - 1);
    for (int i = 0; i <= c.lines; ++i) {
      limited.Take({std::string(c.line_bytes, 'x')});
    }
    ASSERT_TRUE(limited.sink.Full());
    EXPECT_EQ(limited.sink.FullText(), c.text);
  }
}

TEST(LimitedLogSink, TheFullLogsFiguresAreWrittenAsTheCallerWritesNumbers) {
  // Three and a half costs: the fourth line does not fit, which leaves three in the log.
  Limited limited(3 * kCost + kCost / 2);
  limited.Take({"line1", "line2", "line3", "line4"});
  // The brackets show that both numbers, lines and MiB, go through the caller's function.
  const auto marked = [](std::uint64_t number) { return "<" + std::to_string(number) + ">"; };
  EXPECT_EQ(limited.sink.FullText(marked),
            "The log is full (<3> lines, <0> MiB). The capture was stopped; save the log and start "
            "again.");
}

}  // namespace
