#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace netflow {

class LocaleTexts;

// One piece of a compiled strftime format.
struct DateTimeStep {
  enum class Kind : std::uint8_t {
    kLiteral,
    kDay,                  // %d
    kDaySpacePadded,       // %e
    kMonth,                // %m
    kYear,                 // %Y
    kYearOfCentury,        // %y
    kHour24,               // %H
    kHour12,               // %I
    kMinute,               // %M
    kSecond,               // %S
    kAmPm,                 // %p
    kWeekdayAbbreviation,  // %a
    kWeekdayName,          // %A
    kMonthAbbreviation,    // %b, %h
    kMonthName,            // %B
    kStrftime,             // any other conversion, handed to strftime as it stands
  };
  Kind kind = Kind::kLiteral;
  std::string text;  // the literal, or the conversion for kStrftime
};

// Compiles a strftime format once, so formatting needs no parsing: composites (%T %D %R %F %r %x
// %X) are expanded with the locale's formats, literals merged, and a conversion with flags,
// width or modifier, or one not listed above, is kept whole for strftime.
std::vector<DateTimeStep> CompileDateTimeFormat(std::string_view format, const LocaleTexts& texts);

}  // namespace netflow
