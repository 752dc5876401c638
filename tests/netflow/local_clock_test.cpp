/*
 * Checks the conversion from UTC milliseconds to local wall-clock milliseconds. The current time
 * is held between two independent readings that use localtime_r, and fixed instants are compared
 * with known offsets around a clock change and around 1970. Where a zone matters, ScopedTimeZone
 * is set up before the clock is built.
 */
#include "timetext/local_clock.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include "tests/support/scoped_time_zone.h"

namespace netflow {
namespace {

std::int64_t UtcNowMs() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return std::int64_t{now.tv_sec} * 1000 + now.tv_nsec / 1'000'000;
}

// tm_gmtoff is in seconds east of UTC, so Berlin in summer gives 7'200'000.
std::int64_t OffsetMsAt(std::int64_t utc_ms) {
  const std::time_t seconds = static_cast<std::time_t>(utc_ms / 1000);
  std::tm local{};
  localtime_r(&seconds, &local);
  return std::int64_t{local.tm_gmtoff} * 1000;
}

using test_support::ScopedTimeZone;

TEST(LocalClockTest, ReadsTheWallClockInTheLocalTimeZone) {
  LocalClock clock;
  // The clock is read between two system readings, so its result must lie between them once each
  // is moved by its own offset.
  for (int i = 0; i < 3; ++i) {
    const std::int64_t before = UtcNowMs();
    const LocalDateTime now = clock.Now();
    const std::int64_t after = UtcNowMs();
    EXPECT_GE(now.ms, before + OffsetMsAt(before));
    EXPECT_LE(now.ms, after + OffsetMsAt(after));
  }
}

TEST(LocalClockTest, FollowsAnOffsetChangeFromTheSecondItStarts) {
  struct Case {
    const char* zone;
    // First millisecond at which the new offset holds; the one before it still has the old offset.
    std::int64_t change_utc_ms;
    std::int64_t offset_before_ms;
    std::int64_t offset_after_ms;
  };
  const Case cases[] = {
      {"UTC", 1'711'846'800'000, 0, 0},
      // 2024-03-31 01:00 UTC: CET becomes CEST.
      {"Europe/Berlin", 1'711'846'800'000, 3'600'000, 7'200'000},
      // 2024-11-03 04:30 UTC: NDT becomes NST, in a half-hour zone.
      {"America/St_Johns", 1'730'608'200'000, -9'000'000, -12'600'000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.zone);
    const ScopedTimeZone zone(c.zone);
    LocalClock clock;  // one clock for the whole walk, so its cache is crossed as it goes
    // The steps land 1 ms before the change and then 249 ms after it, but not on it. The two
    // checks after the loop go back to both sides of the change, with the clock last used almost 2
    // s later.
    for (std::int64_t utc = c.change_utc_ms - 2001; utc <= c.change_utc_ms + 2001; utc += 250) {
      const std::int64_t expected =
          utc + (utc < c.change_utc_ms ? c.offset_before_ms : c.offset_after_ms);
      ASSERT_EQ(clock.ToLocal(utc).ms, expected) << utc;
    }
    EXPECT_EQ(clock.ToLocal(c.change_utc_ms - 1).ms, c.change_utc_ms - 1 + c.offset_before_ms);
    EXPECT_EQ(clock.ToLocal(c.change_utc_ms).ms, c.change_utc_ms + c.offset_after_ms);
  }
}

// -1 ms belongs to second -1, which ends at the epoch; the expected local value is 3'599'999.
TEST(LocalClockTest, TakesTheOffsetOfTheWholeSecondBefore1970) {
  const ScopedTimeZone zone("Europe/Berlin");  // CET, +1 h, in the winter of 1969/70
  LocalClock clock;
  EXPECT_EQ(clock.ToLocal(-1).ms, -1 + 3'600'000);
  EXPECT_EQ(clock.ToLocal(0).ms, 3'600'000);
}

}  // namespace
}  // namespace netflow
