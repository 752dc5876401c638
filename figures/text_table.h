#pragma once

#include <string>
#include <vector>

namespace figures {

enum class Align { kLeft, kRight };

struct TableColumn {
  std::string heading;
  Align align = Align::kLeft;
};

// Plain-text table: each column as wide as its widest cell or heading, one space between
// columns, no trailing spaces, "\n" after every line. Rows shorter than the columns leave the
// rest blank.
std::string RenderTable(const std::vector<TableColumn>& columns,
                        const std::vector<std::vector<std::string>>& rows);

}  // namespace figures
