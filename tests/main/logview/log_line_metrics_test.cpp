/*
 * Checks that LogLineMetrics translates between byte columns of a UTF-8 line and horizontal
 * positions in both directions, with the system's fixed font. The lines are walked character by
 * character with NextCharColumn, since positions are meaningful at character boundaries. The short
 * way to a line's width is compared with the laid-out one.
 */
#include "main/logview/log_line_metrics.h"

#include <QFontDatabase>

#include <gtest/gtest.h>

#include <string_view>

#include "log/log_text.h"

namespace {

// Printable ASCII, other scripts, a tab and a character beyond the BMP (a surrogate pair).
constexpr std::string_view kLines[] = {
    "10.0.0.1:1234,5000",
    "Zeit,Gr\xC3\xB6\xC3\x9F"
    "e,\xE2\x82\xAC",
    "a\tb",
    "x\xF0\x9D\x84\x9Ey",
};

TEST(LogLineMetricsTest, ColumnsAndPositionsMapBothWays) {
  const LogLineMetrics metrics(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  for (const std::string_view line : kLines) {
    qreal previous_x = -1;
    for (std::size_t column = 0; column <= line.size(); column = NextCharColumn(line, column)) {
      const qreal x = metrics.X(line, column);
      EXPECT_GT(x, previous_x) << line << " column " << column;
      // 0.4 is less than half a character, so the nearest boundary is still the one at x.
      EXPECT_EQ(metrics.NearestColumn(line, x + 0.4), column) << line << " column " << column;
      if (column < line.size()) {
        // Left out at the line's end, where no character lies to the right.
        EXPECT_EQ(metrics.ColumnUnder(line, x + 0.4), column) << line << " column " << column;
      }
      previous_x = x;
      // NextCharColumn stays at the end of the line, so without this the loop would never finish.
      if (column == line.size()) {
        break;
      }
    }
    // Points beyond either end map to the first or last column.
    EXPECT_EQ(metrics.NearestColumn(line, -50), 0U) << line;
    EXPECT_EQ(metrics.NearestColumn(line, 1e6), line.size()) << line;
  }
}

TEST(LogLineMetricsTest, QuickWidthMatchesTheLaidOutWidth) {
  const LogLineMetrics metrics(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  // The line with a character beyond the BMP is not compared here.
  for (const std::string_view line : {kLines[0], kLines[1], kLines[2]}) {
    EXPECT_NEAR(metrics.Width(line), metrics.X(line, line.size()), 0.5) << line;
  }
}

}  // namespace
