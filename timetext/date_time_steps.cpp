/*
 * Compiles a strftime format into steps in one pass from left to right, so the steps keep the
 * format's order. Add splits the text into plain characters and conversions. A conversion becomes
 * a step of its own kind, a literal or, for a composite, the steps of the format it stands for,
 * added by calling Add again one level deeper. What none of these covers becomes a strftime step.
 */
#include "timetext/date_time_steps.h"

#include <utility>

#include "timetext/locale_texts.h"

namespace netflow {
namespace {

using Kind = DateTimeStep::Kind;

// Composites nest (%r inside a locale's T_FMT); deeper nesting is left to strftime.
constexpr int kMaxExpansionDepth = 3;

struct CompiledConversion {
  char letter;
  Kind kind;
};

constexpr CompiledConversion kCompiledConversions[] = {
    {'d', Kind::kDay},
    {'e', Kind::kDaySpacePadded},
    {'m', Kind::kMonth},
    {'Y', Kind::kYear},
    {'y', Kind::kYearOfCentury},
    {'H', Kind::kHour24},
    {'I', Kind::kHour12},
    {'M', Kind::kMinute},
    {'S', Kind::kSecond},
    {'p', Kind::kAmPm},
    {'a', Kind::kWeekdayAbbreviation},
    {'A', Kind::kWeekdayName},
    {'b', Kind::kMonthAbbreviation},
    {'h', Kind::kMonthAbbreviation},
    {'B', Kind::kMonthName},
};

class FormatCompiler {
 public:
  explicit FormatCompiler(const LocaleTexts& texts) : texts_(texts) {}

  std::vector<DateTimeStep> Compile(std::string_view format) {
    steps_.clear();
    Add(format, 0);
    return std::move(steps_);
  }

 private:
  void Add(std::string_view format, int depth) {
    std::size_t i = 0;
    while (i < format.size()) {
      if (format[i] != '%') {
        // Text goes in one byte at a time and AddLiteral joins it again, so a multi-byte UTF-8
        // character comes out whole.
        AddLiteral(format.substr(i, 1));
        ++i;
        continue;
      }
      const std::size_t end = ConversionEnd(format, i);
      AddConversion(format.substr(i, end - i), depth);
      i = end;
    }
  }

  // A conversion is "%", optional flags and width and an E or O modifier, then one character.
  static std::size_t ConversionEnd(std::string_view format, std::size_t percent) {
    // For "%-5d" the end is 4, just past the d. A format that stops early, such as a lone "%",
    // ends at the end of the text, so the loop in Add still moves on.
    std::size_t i = percent + 1;
    while (i < format.size() &&
           std::string_view("_-0^#").find(format[i]) != std::string_view::npos) {
      ++i;
    }
    while (i < format.size() && format[i] >= '0' && format[i] <= '9') {
      ++i;
    }
    if (i < format.size() && (format[i] == 'E' || format[i] == 'O')) {
      ++i;
    }
    return i < format.size() ? i + 1 : format.size();
  }

  void AddConversion(std::string_view conversion, int depth) {
    // A flag, width or modifier before the letter makes the conversion longer than two characters;
    // a lone "%" has one, and the size test keeps it from reading conversion[1].
    if (conversion.size() != 2 || !AddPlain(conversion[1], depth)) {
      steps_.push_back(DateTimeStep{.kind = Kind::kStrftime, .text = std::string(conversion)});
    }
  }

  // A conversion without flags, width or modifier; false when it is left to strftime.
  bool AddPlain(char conversion, int depth) {
    for (const auto& [letter, kind] : kCompiledConversions) {
      if (letter == conversion) {
        return AddKind(kind);
      }
    }
    switch (conversion) {
      case '%':
        return AddLiteral("%");
      case 'n':
        return AddLiteral("\n");
      case 't':
        return AddLiteral("\t");
      case 'T':
        return Expand("%H:%M:%S", depth);
      case 'D':
        return Expand("%m/%d/%y", depth);
      case 'R':
        return Expand("%H:%M", depth);
      case 'F':
        return Expand("%Y-%m-%d", depth);
      case 'r':
        return Expand(texts_.time_ampm_format(), depth);
      case 'x':
        return Expand(texts_.short_date_format(), depth);
      case 'X':
        return Expand(texts_.long_time_format(), depth);
      default:
        return false;
    }
  }

  bool Expand(std::string_view format, int depth) {
    // Refusal has to come before anything is added, because AddConversion then adds the whole
    // conversion as one strftime step. The depth limit also ends a locale format that refers to
    // itself, such as %x inside D_FMT.
    if (format.empty() || depth >= kMaxExpansionDepth) {
      return false;
    }
    Add(format, depth + 1);
    return true;
  }

  bool AddKind(Kind kind) {
    steps_.push_back(DateTimeStep{.kind = kind, .text = {}});
    return true;
  }

  bool AddLiteral(std::string_view text) {
    // Looking at the last step alone also merges across conversions: in "%T%n-" the line feed and
    // the dash share one step after the seconds.
    if (steps_.empty() || steps_.back().kind != Kind::kLiteral) {
      steps_.push_back(DateTimeStep{.kind = Kind::kLiteral, .text = {}});
    }
    steps_.back().text += text;
    return true;
  }

  const LocaleTexts& texts_;
  std::vector<DateTimeStep> steps_;
};

}  // namespace

std::vector<DateTimeStep> CompileDateTimeFormat(std::string_view format, const LocaleTexts& texts) {
  return FormatCompiler(texts).Compile(format);
}

}  // namespace netflow
