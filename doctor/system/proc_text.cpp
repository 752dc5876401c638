/*
 * Cuts text into lines and lines into words. The pieces are views into the caller's text, not
 * copies, so that text must outlive them.
 */
#include "doctor/system/proc_text.h"

#include <algorithm>

namespace doctor {

std::vector<std::string_view> Lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    // Without a further line end, find gives npos; taking the smaller value turns that into the
    // rest of the text. An empty line still yields an empty view.
    const std::size_t end = std::min(text.find('\n'), text.size());
    lines.push_back(text.substr(0, end));
    text.remove_prefix(std::min(end + 1, text.size()));
  }
  return lines;
}

std::vector<std::string_view> Columns(std::string_view line) {
  std::vector<std::string_view> columns;
  std::size_t at = 0;
  while (at < line.size()) {
    const std::size_t start = line.find_first_not_of(" \t", at);
    if (start == std::string_view::npos) {
      break;
    }
    const std::size_t end = std::min(line.find_first_of(" \t", start), line.size());
    columns.push_back(line.substr(start, end - start));
    at = end;
  }
  return columns;
}

}  // namespace doctor
