/*
 * Turns a local date-time into text by running two compiled step lists, one for the date and one
 * for the time. Construction takes a snapshot of the locale's texts, compiles both formats against
 * it and works out whether date and time can be written apart. Formatting breaks the value into
 * calendar fields and hands them to Write, which sends the pieces through a ShortTextWriter.
 * Callers of Write must flush that writer, or the pieces still in its buffer are lost.
 */
#include "timetext/date_time_format.h"

#include <charconv>
#include <cstdint>
#include <ctime>
#include <utility>

#include "text/short_text_writer.h"
#include "timetext/date_time_steps.h"
#include "timetext/locale_texts.h"

namespace netflow {
namespace {

using Kind = DateTimeStep::Kind;

void PutSpacePadded(ShortTextWriter& out, int value) {
  if (value < 10) {
    out.Put(' ');
    out.Put(static_cast<char>('0' + value));
  } else {
    out.PutTwoDigits(value);
  }
}

// As strftime writes %Y: the year's digits, a "-" before a year before 1 BC, no padding.
void PutYear(ShortTextWriter& out, std::int64_t year) {
  // An int64 needs at most 20 characters with its sign, so to_chars cannot run out of room.
  char digits[24];
  const auto result = std::to_chars(digits, digits + sizeof digits, year);
  out.Put(std::string_view(digits, static_cast<std::size_t>(result.ptr - digits)));
}

// The % operator keeps the sign of the year, so a negative remainder is lifted into 0..99, the
// range PutTwoDigits needs: year -1 gives -1, then 99.
int YearOfCentury(std::int64_t year) {
  const auto remainder = static_cast<int>(year % 100);
  return remainder < 0 ? remainder + 100 : remainder;
}

bool ReadsTimeOfDay(Kind kind) {
  return kind == Kind::kHour24 || kind == Kind::kHour12 || kind == Kind::kMinute ||
         kind == Kind::kSecond || kind == Kind::kAmPm;
}

// Steps whose text depends only on what `reads` accepts, literals aside; a step left to strftime
// may read anything.
template <class Reads>
bool OnlyReads(const std::vector<DateTimeStep>& steps, Reads reads) {
  for (const DateTimeStep& step : steps) {
    if (step.kind == Kind::kStrftime || (step.kind != Kind::kLiteral && !reads(step.kind))) {
      return false;
    }
  }
  return true;
}

std::tm ToTm(const CivilTime& value) {
  std::tm tm{};
  // The years that int64 milliseconds can reach lie within about 292 million of 1970, so the cast
  // to int loses nothing.
  tm.tm_year = static_cast<int>(value.year - 1900);
  tm.tm_mon = value.month - 1;
  tm.tm_mday = value.day;
  tm.tm_hour = value.hour;
  tm.tm_min = value.minute;
  tm.tm_sec = value.second;
  tm.tm_wday = value.weekday;
  tm.tm_yday = value.yearday;
  tm.tm_isdst = -1;  // a naive wall-clock value: no time zone is known
  return tm;
}

}  // namespace

DateTimeFormat::DateTimeFormat(std::string_view short_date_format,
                               std::string_view long_time_format)
    : DateTimeFormat(short_date_format, long_time_format, LocaleTexts::OfCurrentLocale()) {}

// Members are initialized in the order they are declared: texts_ has to come first because both
// compilations read it, and splits_at_midnight_ last because it reads both step lists.
DateTimeFormat::DateTimeFormat(std::string_view short_date_format,
                               std::string_view long_time_format,
                               std::shared_ptr<const LocaleTexts> texts)
    : texts_(std::move(texts)),
      date_steps_(CompileDateTimeFormat(short_date_format, *texts_)),
      time_steps_(CompileDateTimeFormat(long_time_format, *texts_)),
      splits_at_midnight_(OnlyReads(date_steps_, [](Kind kind) { return !ReadsTimeOfDay(kind); }) &&
                          OnlyReads(time_steps_, ReadsTimeOfDay)) {}

DateTimeFormat DateTimeFormat::FromCurrentLocale() {
  // One snapshot serves both the formats and the names, so they cannot come from two locales. The
  // formats are copied out before texts is moved from.
  auto texts = LocaleTexts::OfCurrentLocale();
  const std::string short_date = texts->short_date_format();
  const std::string long_time = texts->long_time_format();
  return DateTimeFormat(short_date, long_time, std::move(texts));
}

// Defaulted here because in the header DateTimeStep is still an incomplete type, which the vectors
// cannot copy or destroy.
DateTimeFormat::DateTimeFormat(const DateTimeFormat& other) = default;
DateTimeFormat::DateTimeFormat(DateTimeFormat&& other) noexcept = default;
DateTimeFormat& DateTimeFormat::operator=(const DateTimeFormat& other) = default;
DateTimeFormat& DateTimeFormat::operator=(DateTimeFormat&& other) noexcept = default;
DateTimeFormat::~DateTimeFormat() = default;

void DateTimeFormat::AppendTo(std::string& out, LocalDateTime value) const {
  const CivilTime civil = ToCivil(value);
  ShortTextWriter writer(out);
  Write(writer, date_steps_, civil);
  // Milliseconds are not tested: 00:00:00.500 gets the date alone, as midnight does.
  if (civil.hour != 0 || civil.minute != 0 || civil.second != 0) {
    writer.Put(' ');
    Write(writer, time_steps_, civil);
  }
  writer.Flush();
}

void DateTimeFormat::AppendDate(std::string& out, LocalDateTime value) const {
  ShortTextWriter writer(out);
  Write(writer, date_steps_, ToCivil(value));
  writer.Flush();
}

void DateTimeFormat::AppendTimeOfDay(std::string& out, int second_of_day) const {
  if (second_of_day == 0) {
    return;
  }
  // The date fields keep their defaults, which cannot show because time_steps_ reads just the time
  // of day when SplitsAtMidnight() holds. For 45296 the fields are 45296 / 3600 = 12, 754 % 60 =
  // 34 and 45296 % 60 = 56.
  CivilTime civil;
  civil.hour = second_of_day / 3600;
  civil.minute = second_of_day / 60 % 60;
  civil.second = second_of_day % 60;
  ShortTextWriter writer(out);
  writer.Put(' ');
  Write(writer, time_steps_, civil);
  writer.Flush();
}

std::string DateTimeFormat::Format(LocalDateTime value) const {
  std::string text;
  AppendTo(text, value);
  return text;
}

void DateTimeFormat::Write(ShortTextWriter& out, const std::vector<DateTimeStep>& steps,
                           const CivilTime& value) const {
  for (const DateTimeStep& step : steps) {
    switch (step.kind) {
      case Kind::kLiteral:
        out.Put(step.text);
        break;
      case Kind::kDay:
        out.PutTwoDigits(value.day);
        break;
      case Kind::kDaySpacePadded:
        PutSpacePadded(out, value.day);
        break;
      case Kind::kMonth:
        out.PutTwoDigits(value.month);
        break;
      case Kind::kYear:
        PutYear(out, value.year);
        break;
      case Kind::kYearOfCentury:
        out.PutTwoDigits(YearOfCentury(value.year));
        break;
      case Kind::kHour24:
        out.PutTwoDigits(value.hour);
        break;
      case Kind::kHour12:
        // Hours 0 and 12 both show as 12, and 13 shows as 01.
        out.PutTwoDigits(value.hour % 12 == 0 ? 12 : value.hour % 12);
        break;
      case Kind::kMinute:
        out.PutTwoDigits(value.minute);
        break;
      case Kind::kSecond:
        out.PutTwoDigits(value.second);
        break;
      case Kind::kAmPm:
        out.Put(texts_->am_pm(value.hour));
        break;
      case Kind::kWeekdayAbbreviation:
        out.Put(texts_->weekday_abbreviation(value.weekday));
        break;
      case Kind::kWeekdayName:
        out.Put(texts_->weekday_name(value.weekday));
        break;
      case Kind::kMonthAbbreviation:
        out.Put(texts_->month_abbreviation(value.month));
        break;
      case Kind::kMonthName:
        out.Put(texts_->month_name(value.month));
        break;
      case Kind::kStrftime:
        // The whole tm is filled in, since the conversion may read any of its calendar fields.
        out.Put(texts_->Strftime(step.text, ToTm(value)));
        break;
    }
  }
}

}  // namespace netflow
