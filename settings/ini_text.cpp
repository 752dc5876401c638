/*
 * Looks up and replaces one value in INI text held in memory. Both public functions split the text
 * into lines, find the section and then the key in it. Reading copies the value out; writing
 * returns a new text in which everything outside the changed or added span is kept byte for byte.
 * A missing key is added to its section, and a missing section at the end of the text.
 */
#include "settings/ini_text.h"

#include <cstddef>
#include <vector>

#include "settings/ini_line.h"

namespace settings {
namespace {

constexpr std::string_view kNewLine = "\r\n";

struct SectionLines {
  std::size_t header = 0;  // index of the "[name]" line
  std::size_t end = 0;     // index one past the section's last line
};

// The first section with a matching name wins. A later section of the same name is not searched,
// neither for reading nor for writing.
std::optional<SectionLines> FindSection(const std::vector<IniLine>& lines,
                                        std::string_view section) {
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::optional<std::string_view> name = IniSectionName(lines[i].content);
    if (name && SameIniName(*name, section)) {
      std::size_t end = i + 1;
      // Blank lines, comments and other lines that name no section belong to the section above
      // them.
      while (end < lines.size() && !IniSectionName(lines[end].content)) {
        ++end;
      }
      return SectionLines{i, end};
    }
  }
  return std::nullopt;
}

// Points into the vector of lines, and the entry's key views the text, so both must outlive it.
struct FoundEntry {
  const IniLine* line = nullptr;
  IniEntry entry;
};

// Starts after the header line and returns the first match, so of two equal keys the upper one
// counts.
std::optional<FoundEntry> FindEntry(const std::vector<IniLine>& lines, SectionLines section,
                                    std::string_view key) {
  for (std::size_t i = section.header + 1; i < section.end; ++i) {
    const std::optional<IniEntry> entry = ParseIniEntry(lines[i].content);
    if (entry && SameIniName(entry->key, key)) {
      return FoundEntry{&lines[i], *entry};
    }
  }
  return std::nullopt;
}

std::string EntryLine(std::string_view key, std::string_view value) {
  std::string line;
  line.append(key).append("=").append(value).append(kNewLine);
  return line;
}

// Replaces the span from begin up to end; equal positions make it a pure insertion. Needs begin <=
// end <= text.size(), or the reserve size and substr go wrong.
std::string Spliced(std::string_view text, std::size_t begin, std::size_t end,
                    std::string_view replacement) {
  std::string result;
  result.reserve(text.size() - (end - begin) + replacement.size());
  result.append(text.substr(0, begin)).append(replacement).append(text.substr(end));
  return result;
}

std::string WithSectionAppended(std::string_view text, std::string_view section,
                                std::string_view key, std::string_view value) {
  std::string result(text);
  // Without this line end the header would join the last line: "x=1" must become "x=1", CR LF,
  // "[s]". Empty text gets no leading line end.
  if (!result.empty() && !result.ends_with('\n')) {
    result.append(kNewLine);
  }
  result.append("[").append(section).append("]").append(kNewLine);
  return result.append(EntryLine(key, value));
}

std::string WithEntryAppended(std::string_view text, const std::vector<IniLine>& lines,
                              SectionLines section, std::string_view key, std::string_view value) {
  std::size_t last = section.end - 1;
  // Skips the blank lines that close the section, so the new key sits with the other keys and the
  // gap before the next section stays. The header line stops the walk, so an empty section gets
  // its key right below the header.
  while (last > section.header && IsBlankIniLine(lines[last].content)) {
    --last;
  }
  const IniLine& after = lines[last];
  // The 1 is the LF, which content leaves out while a CR is part of it. For "[a]", "x=1" and a
  // blank line, all ended by CR LF, the line "x=1" starts at 5 and has 4 characters with its CR,
  // so the key goes in at 10.
  const std::size_t insert_at = after.offset + after.content.size() + (after.terminated ? 1 : 0);
  // An unterminated last line is ended first, so the new key gets a line of its own.
  std::string added = after.terminated ? std::string() : std::string(kNewLine);
  added += EntryLine(key, value);
  return Spliced(text, insert_at, insert_at, added);
}

}  // namespace

// A key with nothing after "=" gives an empty string, which differs from the nullopt of a missing
// key or section.
std::optional<std::string> FindIniValue(std::string_view text, std::string_view section,
                                        std::string_view key) {
  const std::vector<IniLine> lines = SplitIniLines(text);
  const std::optional<SectionLines> found_section = FindSection(lines, section);
  if (!found_section) {
    return std::nullopt;
  }
  const std::optional<FoundEntry> found = FindEntry(lines, *found_section, key);
  if (!found) {
    return std::nullopt;
  }
  const IniEntry& entry = found->entry;
  return std::string(
      found->line->content.substr(entry.value_begin, entry.value_end - entry.value_begin));
}

std::string WithIniValue(std::string_view text, std::string_view section, std::string_view key,
                         std::string_view value) {
  const std::vector<IniLine> lines = SplitIniLines(text);
  const std::optional<SectionLines> found_section = FindSection(lines, section);
  if (!found_section) {
    return WithSectionAppended(text, section, key, value);
  }
  const std::optional<FoundEntry> found = FindEntry(lines, *found_section, key);
  if (!found) {
    return WithEntryAppended(text, lines, *found_section, key, value);
  }
  // Entry offsets count from the start of their line, so the line's own offset is added to get
  // positions in the text. Only the value is replaced: setting "K = 5 " to 7 gives "K = 7 ", with
  // the key's spelling, the blanks and the line end kept.
  const std::size_t line_offset = found->line->offset;
  return Spliced(text, line_offset + found->entry.value_begin, line_offset + found->entry.value_end,
                 value);
}

}  // namespace settings
