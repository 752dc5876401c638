/*
 * Splits INI text into lines and classifies each one as blank, section or entry, working on views
 * and offsets without copying characters. The results therefore stay usable only as long as the
 * text behind them. ParseIniEntry asks IniSectionName first, so a line is never both a section and
 * an entry.
 */
#include "settings/ini_line.h"

#include <algorithm>

namespace settings {
namespace {

// What the profile reader treats as blanks around names and values. "\r" is among them, so the CR
// of a CR LF line end is never part of a name or a value.
constexpr std::string_view kBlanks = " \t\r\v\f";

std::size_t FirstNonBlank(std::string_view text, std::size_t from = 0) {
  // The search gives npos when only blanks are left; the minimum turns that into the text's size,
  // a valid position for substr.
  return std::min(text.find_first_not_of(kBlanks, from), text.size());
}

std::size_t EndOfNonBlank(std::string_view text) {
  const std::size_t last = text.find_last_not_of(kBlanks);
  return last == std::string_view::npos ? 0 : last + 1;
}

std::string_view Trimmed(std::string_view text) {
  const std::size_t begin = FirstNonBlank(text);
  // For all-blank text begin is the size and the end is 0; the maximum keeps the length at 0
  // instead of wrapping around.
  return text.substr(begin, std::max(EndOfNonBlank(text), begin) - begin);
}

char AsciiLower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

std::vector<IniLine> SplitIniLines(std::string_view text) {
  std::vector<IniLine> lines;
  std::size_t offset = 0;
  while (offset < text.size()) {
    const std::size_t newline = text.find('\n', offset);
    if (newline == std::string_view::npos) {
      lines.push_back({offset, text.substr(offset), false});
      break;
    }
    lines.push_back({offset, text.substr(offset, newline - offset), true});
    offset = newline + 1;
  }
  return lines;
}

bool IsBlankIniLine(std::string_view content) {
  return FirstNonBlank(content) == content.size();
}

std::optional<std::string_view> IniSectionName(std::string_view content) {
  content.remove_prefix(FirstNonBlank(content));
  const std::size_t close = content.find(']');
  if (!content.starts_with('[') || close == std::string_view::npos) {
    return std::nullopt;
  }
  // The "[" is at index 0, so close is at least 1 here. Text after the first "]" is ignored.
  return Trimmed(content.substr(1, close - 1));
}

std::optional<IniEntry> ParseIniEntry(std::string_view content) {
  const std::size_t equals = content.find('=');
  if (equals == std::string_view::npos || content.substr(FirstNonBlank(content)).starts_with(';') ||
      IniSectionName(content)) {
    return std::nullopt;
  }
  // In "k = 5 " the value spans 4 to 5. In "k=  " both ends are 4, as the maximum stops the end
  // from falling before the start.
  const std::size_t value_begin = FirstNonBlank(content, equals + 1);
  return IniEntry{Trimmed(content.substr(0, equals)), value_begin,
                  std::max(EndOfNonBlank(content), value_begin)};
}

bool SameIniName(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](char x, char y) { return AsciiLower(x) == AsciiLower(y); });
}

}  // namespace settings
