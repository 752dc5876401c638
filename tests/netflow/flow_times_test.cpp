/*
 * Pins the results of ComputeFlowOffsets, which takes uptime, First and Last as 32-bit counters
 * and gives start and end as milliseconds before the export. The cases cover plain subtraction,
 * counter wraps and both ends of the range.
 */
#include "netflow/model/flow_times.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace netflow {
namespace {

// One full turn of the 32-bit counter; a wrapped value is placed by adding it.
constexpr std::int64_t W = std::int64_t{1} << 32;
// A Last ahead of the uptime by exactly this much does not count as a wrap; one more does.
constexpr std::int64_t H = std::int64_t{1} << 28;

TEST(FlowTimesTest, PlacesEachWorkedExampleExactly) {
  // Values are 64-bit so that rows can be written relative to W, then cast down. Where step 4
  // applies, the end is 0 and the start is the placed Last minus uptime: 10500 - 10000 = 500.
  struct Case {
    const char* steps;
    std::int64_t u;
    std::int64_t f;
    std::int64_t l;
    std::int64_t start_offset;
    std::int64_t end_offset;
  };
  const Case cases[] = {
      {"none", 10000, 4000, 9000, 6000, 1000},
      {"1: U wraps", 100, W - 4096, W - 256, 4196, 356},
      {"4: ends at the export", 10000, 4000, 10500, 500, 0},
      {"4 only: L - U equals H", 1000, 500, H + 1000, H, 0},
      {"1, 3, 4", 1000, 500, H + 1001, H + 1, 0},
      {"2, 4: wrap within the flow", 2000, W - 1000, 1000, W - 1000, 0},
      {"3, 4", 2 * H, 0, 0, W - 2 * H, 0},
      {"none: First after Last, start after T", 5, 10, 3, -5, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.steps);
    const FlowOffsets offsets =
        ComputeFlowOffsets(static_cast<std::uint32_t>(c.u), static_cast<std::uint32_t>(c.f),
                           static_cast<std::uint32_t>(c.l));
    EXPECT_EQ(offsets.start_ms, c.start_offset);
    EXPECT_EQ(offsets.end_ms, c.end_offset);
  }
}

TEST(FlowTimesTest, NeverSwapsAStartThatLiesAfterItsEnd) {
  const FlowOffsets offsets = ComputeFlowOffsets(10000, 9000, 8000);
  EXPECT_EQ(offsets, (FlowOffsets{.start_ms = 1000, .end_ms = 2000}));
}

TEST(FlowTimesTest, KeepsTheExtremesOfTheCounterInSigned64BitArithmetic) {
  // Every step acts at the far ends of the 32-bit values; nothing overflows or truncates.
  EXPECT_EQ(ComputeFlowOffsets(0, 0xFFFFFFFFu, 0xFFFFFFFFu),
            (FlowOffsets{.start_ms = 1, .end_ms = 1}));
  EXPECT_EQ(ComputeFlowOffsets(0xFFFFFFFFu, 0, 0),  // 3 then 4
            (FlowOffsets{.start_ms = 1, .end_ms = 0}));
  EXPECT_EQ(ComputeFlowOffsets(0xFFFFFFFFu, 0xFFFFFFFFu, 0),  // 2 then 4
            (FlowOffsets{.start_ms = 1, .end_ms = 0}));
}

}  // namespace
}  // namespace netflow
