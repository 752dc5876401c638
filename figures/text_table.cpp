/*
 * Turns rows of cells into aligned plain text in two passes. ColumnWidths finds the widest cell of
 * each column, and AppendLine then pads the cells to those widths. The widths must therefore come
 * from the same headings and rows that are printed.
 */
#include "figures/text_table.h"

#include <algorithm>
#include <cstddef>

namespace figures {
namespace {

std::vector<std::size_t> ColumnWidths(const std::vector<TableColumn>& columns,
                                      const std::vector<std::vector<std::string>>& rows) {
  std::vector<std::size_t> widths;
  for (const TableColumn& column : columns) {
    widths.push_back(column.heading.size());
  }
  for (const auto& row : rows) {
    // Cells beyond the last column are ignored here and in AppendLine.
    for (std::size_t i = 0; i < row.size() && i < widths.size(); ++i) {
      widths[i] = std::max(widths[i], row[i].size());
    }
  }
  return widths;
}

void AppendLine(std::string& out, const std::vector<TableColumn>& columns,
                const std::vector<std::size_t>& widths, const std::vector<std::string>& cells) {
  std::string line;
  for (std::size_t i = 0; i < columns.size(); ++i) {
    const std::string cell = i < cells.size() ? cells[i] : std::string();
    // ColumnWidths has measured this cell, so the unsigned subtraction cannot wrap to a huge
    // length.
    const std::string padding(widths[i] - cell.size(), ' ');
    line += i == 0 ? "" : " ";
    line += columns[i].align == Align::kLeft ? cell + padding : padding + cell;
  }
  // On an all-blank line the search gives npos, and npos + 1 is 0, so the whole line is erased.
  line.erase(line.find_last_not_of(' ') + 1);
  out += line + "\n";
}

}  // namespace

std::string RenderTable(const std::vector<TableColumn>& columns,
                        const std::vector<std::vector<std::string>>& rows) {
  const std::vector<std::size_t> widths = ColumnWidths(columns, rows);
  std::vector<std::string> headings;
  for (const TableColumn& column : columns) {
    headings.push_back(column.heading);
  }
  std::string out;
  AppendLine(out, columns, widths, headings);
  for (const auto& row : rows) {
    AppendLine(out, columns, widths, row);
  }
  return out;
}

}  // namespace figures
