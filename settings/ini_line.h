#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

namespace settings {

// One line of INI text, as views into that text.
struct IniLine {
  std::size_t offset = 0;    // where the line starts in the text
  std::string_view content;  // the line up to its LF; the CR of a CR LF stays, as a trailing blank
  bool terminated = false;   // false only for a last line without LF
};

// A "key=value" line. The value is the span between the blanks that follow "=" and the blanks
// that end the line, as offsets into the line's content; it is empty when only blanks follow "=".
struct IniEntry {
  std::string_view key;  // blanks around the name removed
  std::size_t value_begin = 0;
  std::size_t value_end = 0;
};

// Splits at "\n"; a text that ends with "\n" has no empty line after it.
std::vector<IniLine> SplitIniLines(std::string_view text);

bool IsBlankIniLine(std::string_view content);
// The name between "[" and "]", blanks around it removed; nullopt when the line is no section line.
std::optional<std::string_view> IniSectionName(std::string_view content);
// nullopt for section lines, comments (";" first) and lines without "=".
std::optional<IniEntry> ParseIniEntry(std::string_view content);

// Section and key names match without regard to ASCII case.
bool SameIniName(std::string_view a, std::string_view b);

}  // namespace settings
