#pragma once

#include <QFont>
#include <QPointF>
#include <QRect>
#include <QtGlobal>

#include <cstddef>
#include <string_view>
#include <unordered_map>

class QPainter;

// How lines of the log's UTF-8 text measure and draw in one font. Columns are byte offsets on
// character boundaries, x is measured from the line's left edge.
//
// In a fixed-width font a line of printable ASCII, which is nearly every log line, is placed by
// arithmetic alone; any other line (other scripts, wide characters, tabs) goes through a Qt text
// layout, so what is drawn and what is hit by the mouse always agree.
class LogLineMetrics {
 public:
  explicit LogLineMetrics(const QFont& font);

  int LineHeight() const { return line_height_; }
  qreal CharWidth() const;   // of an average character
  qreal BlankWidth() const;  // shows a selected line break

  qreal X(std::string_view line, std::size_t column) const;
  std::size_t NearestColumn(std::string_view line, qreal x) const;  // boundary nearest to x
  std::size_t ColumnUnder(std::string_view line, qreal x) const;    // character under x
  // Cheap enough for every appended line: exact for printable ASCII, otherwise the sum of the
  // characters' advances, exact without shaping. Only the horizontal scroll range depends on it.
  qreal Width(std::string_view line) const;

  // Draws with the painter's pen; top_left is the line's top left corner. Clip bounds the work
  // for very long lines, it does not clip the drawing.
  void Draw(QPainter& painter, std::string_view line, QPointF top_left, QRect clip) const;

 private:
  bool Arithmetic(std::string_view line) const;
  qreal Advance(char32_t code) const;

  QFont font_;
  qreal char_advance_ = 0;  // of every printable ASCII character; 0 if they differ
  qreal tab_stop_ = 80;
  int line_height_ = 1;
  int ascent_ = 0;
  mutable std::unordered_map<char32_t, qreal> advances_;  // characters beyond ASCII, measured once
};
