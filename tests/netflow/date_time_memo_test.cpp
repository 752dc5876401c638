#include "timetext/date_time_memo.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "timetext/date_time_format.h"

namespace netflow {
namespace {

// Values as flows give them: runs within one second, a day, across midnight, years apart, and
// before 1970.
std::vector<LocalDateTime> MixedValues() {
  std::vector<LocalDateTime> values = {
      MakeLocalDateTime(2024, 6, 14, 10, 15, 30, 1),
      MakeLocalDateTime(2024, 6, 14, 10, 15, 30, 999),
      MakeLocalDateTime(2024, 6, 14, 23, 59, 59, 999),
      MakeLocalDateTime(2024, 6, 15),
      MakeLocalDateTime(2024, 6, 15, 0, 0, 0, 500),
      MakeLocalDateTime(2024, 6, 15, 0, 0, 1),
      MakeLocalDateTime(2024, 6, 14, 12),
      MakeLocalDateTime(2025, 6, 14, 12),
      LocalDateTime{-1},
      LocalDateTime{0},
      LocalDateTime{999},
      LocalDateTime{1000},
  };
  std::mt19937_64 random(1215);
  std::uniform_int_distribution<std::int64_t> within_three_days(0, 3 * kMillisecondsPerDay);
  const std::int64_t base = MakeLocalDateTime(2024, 3, 30).ms;
  for (int i = 0; i < 3000; ++i) {
    values.push_back(LocalDateTime{base + within_three_days(random)});
  }
  return values;
}

TEST(DateTimeMemoTest, WritesWhatTheFormatWritesForEveryValueInAnyOrder) {
  struct Case {
    const char* short_date;
    const char* long_time;
    bool splits_at_midnight;
  };
  const Case cases[] = {
      {"%d.%m.%Y", "%H:%M:%S", true},
      {"%m/%d/%Y", "%r", true},                                // 12-hour clock with AM/PM
      {"%A, %e. %B %y", "%I.%M h", true},                      // names and padding
      {"%A, %d. %B %Y (calendar)", "%H:%M:%S o'clock", true},  // too long to keep
      {"%a %d.%m.%Y", "%j %r", false},  // the day of the year is no time of day
      {"%d.%m.%Y %H", "%M:%S", false},  // the hour within the date
      {"%x", "%l:%M", false},           // a conversion left to strftime
  };
  const std::vector<LocalDateTime> values = MixedValues();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.short_date) + " | " + c.long_time);
    const DateTimeFormat format(c.short_date, c.long_time);
    EXPECT_EQ(format.SplitsAtMidnight(), c.splits_at_midnight);
    DateTimeMemo memo(format);
    for (const LocalDateTime value : values) {
      std::string text = "<";
      memo.AppendTo(text, value);
      ASSERT_EQ(text, "<" + format.Format(value)) << value.ms;
    }
  }
}

}  // namespace
}  // namespace netflow
