/*
 * Converts between byte columns and x positions in a line, and measures and draws it. Arithmetic()
 * picks the route: multiples of char_advance_, or a LaidOutLine built for that one call. The
 * position methods and Draw() ask it in the same way, so a caret, a click and the drawn characters
 * follow one placement, while Width() sums advances where the arithmetic does not apply. What the
 * constructor measures holds for one font, so another font needs another object.
 */
#include "main/logview/log_line_metrics.h"

#include <QFontMetrics>
#include <QFontMetricsF>
#include <QPainter>
#include <QString>
#include <QTextLayout>
#include <QTextOption>

#include <algorithm>
#include <cmath>

#include "log/log_text.h"

namespace {

bool IsPrintableAscii(std::string_view line) {
  // Works for signed and unsigned char alike: a byte from 0x80 up is either negative or above the
  // upper bound. An empty line passes.
  return std::all_of(line.begin(), line.end(), [](char c) { return c >= 0x20 && c < 0x7F; });
}

QString FromUtf8(std::string_view bytes) {
  return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

// Lines are valid UTF-8 (the view sees to it), so byte columns and the UTF-16 positions of a
// text layout map one to one.
int Utf16Position(std::string_view line, std::size_t column) {
  // Counts lead bytes and skips continuation bytes: for "a" followed by a four-byte character,
  // column 5 gives 1 + 2 = 3.
  int units = 0;
  for (std::size_t i = 0; i < column && i < line.size(); ++i) {
    const auto byte = static_cast<unsigned char>(line[i]);
    if ((byte & 0xC0) != 0x80) {
      units += byte >= 0xF0 ? 2 : 1;  // four-byte sequences are surrogate pairs in UTF-16
    }
  }
  return units;
}

std::size_t ColumnOfUtf16Position(std::string_view line, int position) {
  std::size_t column = 0;
  // A position between the two halves of a surrogate pair ends up behind the whole character.
  for (int units = 0; column < line.size() && units < position;) {
    units += static_cast<unsigned char>(line[column]) >= 0xF0 ? 2 : 1;
    column = NextCharColumn(line, column);
  }
  return column;
}

// One line laid out without wrapping; owns the QTextLayout that the QTextLine belongs to.
class LaidOutLine {
 public:
  LaidOutLine(std::string_view utf8, const QFont& font) : layout_(FromUtf8(utf8), font) {
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    layout_.setTextOption(option);
    layout_.beginLayout();
    line_ = layout_.createLine();
    layout_.endLayout();
  }
  const QTextLine& line() const { return line_; }
  void Draw(QPainter& painter, QPointF top_left) const { layout_.draw(&painter, top_left); }

 private:
  QTextLayout layout_;
  QTextLine line_;
};

}  // namespace

LogLineMetrics::LogLineMetrics(const QFont& font) : font_(font) {
  const QFontMetrics metrics(font_);
  line_height_ = std::max(1, metrics.lineSpacing());
  ascent_ = metrics.ascent();
  // Arithmetic placement is exact only if every printable ASCII character has one advance and a
  // run of them is exactly that many advances wide (no kerning).
  const QFontMetricsF exact(font_);
  QString printable;
  for (char c = 0x20; c < 0x7F; ++c) {
    printable += QLatin1Char(c);
  }
  const qreal advance = exact.horizontalAdvance(QLatin1Char('M'));
  const bool uniform =
      std::all_of(printable.begin(), printable.end(),
                  [&](QChar c) { return exact.horizontalAdvance(c) == advance; }) &&
      std::abs(exact.horizontalAdvance(printable) - advance * printable.size()) < 0.01;
  char_advance_ = uniform ? advance : 0;
  // The text layout's own tab distance, so that quick widths and drawn lines agree.
  tab_stop_ = std::max<qreal>(1, LaidOutLine("\t", font_).line().cursorToX(1));
}

qreal LogLineMetrics::CharWidth() const {
  return char_advance_ > 0 ? char_advance_ : QFontMetricsF(font_).averageCharWidth();
}

qreal LogLineMetrics::BlankWidth() const {
  return QFontMetricsF(font_).horizontalAdvance(QLatin1Char(' '));
}

bool LogLineMetrics::Arithmetic(std::string_view line) const {
  return char_advance_ > 0 && IsPrintableAscii(line);
}

qreal LogLineMetrics::X(std::string_view line, std::size_t column) const {
  if (Arithmetic(line)) {
    return static_cast<qreal>(std::min(column, line.size())) * char_advance_;
  }
  return LaidOutLine(line, font_).line().cursorToX(Utf16Position(line, column));
}

std::size_t LogLineMetrics::NearestColumn(std::string_view line, qreal x) const {
  if (Arithmetic(line)) {
    // With an advance of 8, x = 13 is 1.6 characters in and rounds to boundary 2.
    const auto column =
        static_cast<std::size_t>(std::lround(std::max<qreal>(x, 0) / char_advance_));
    return std::min(column, line.size());
  }
  const int position =
      LaidOutLine(line, font_).line().xToCursor(x, QTextLine::CursorBetweenCharacters);
  return ColumnOfUtf16Position(line, position);
}

std::size_t LogLineMetrics::ColumnUnder(std::string_view line, qreal x) const {
  if (Arithmetic(line)) {
    // Truncates where NearestColumn() rounds: with an advance of 8, x = 13 lies on character 1.
    // Past the end it stays on the last character.
    const auto column = static_cast<std::size_t>(std::max<qreal>(x, 0) / char_advance_);
    return line.empty() ? 0 : std::min(column, line.size() - 1);
  }
  const int position = LaidOutLine(line, font_).line().xToCursor(x, QTextLine::CursorOnCharacter);
  return ColumnOfUtf16Position(line, position);
}

qreal LogLineMetrics::Width(std::string_view line) const {
  if (Arithmetic(line)) {
    return static_cast<qreal>(line.size()) * char_advance_;
  }
  const QString text = FromUtf8(line);
  qreal width = 0;
  for (qsizetype i = 0; i < text.size(); ++i) {
    char32_t code = text[i].unicode();
    if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
      code = QChar::surrogateToUcs4(text[i], text[i + 1]);
      ++i;
    }
    // A tab moves on even from a stop: with stops 80 apart, 75 becomes 80 and 80 becomes 160.
    width = code == U'\t' ? (std::floor(width / tab_stop_) + 1) * tab_stop_ : width + Advance(code);
  }
  return width;
}

qreal LogLineMetrics::Advance(char32_t code) const {
  // One lookup both finds and reserves the entry. Const methods fill this cache, so one object
  // must not be used by several threads at once.
  const auto [entry, added] = advances_.try_emplace(code, 0);
  if (added) {
    entry->second = QFontMetricsF(font_).horizontalAdvance(QString::fromUcs4(&code, 1));
  }
  return entry->second;
}

void LogLineMetrics::Draw(QPainter& painter, std::string_view line, QPointF top_left,
                          QRect clip) const {
  if (line.empty()) {
    return;
  }
  if (!Arithmetic(line)) {
    const LaidOutLine laid_out(line, font_);
    // A fallback font can give the laid-out line another ascent; taking off the difference puts
    // its baseline level with lines placed by arithmetic.
    laid_out.Draw(painter, {top_left.x(), top_left.y() + ascent_ - laid_out.line().ascent()});
    return;
  }
  // Only the columns inside the clip: a pasted megabyte line costs no more than a short one.
  const auto first =
      static_cast<std::size_t>(std::max<qreal>(0, (clip.left() - top_left.x()) / char_advance_));
  // substr() throws for a start beyond the end, and such a line has nothing inside the clip
  // anyway.
  if (first >= line.size()) {
    return;
  }
  // Rounds up generously so that a character cut by the right edge is drawn: with an advance of 8,
  // a left edge at 3 and a clip to 99, 96 / 8 + 2 = 14 still includes column 12, which starts at
  // 99.
  const auto end =
      static_cast<std::size_t>(std::max<qreal>(0, (clip.right() - top_left.x()) / char_advance_)) +
      2;
  const std::string_view shown = line.substr(first, end - first);
  painter.drawText(
      QPointF(top_left.x() + static_cast<qreal>(first) * char_advance_, top_left.y() + ascent_),
      QString::fromLatin1(shown.data(), static_cast<qsizetype>(shown.size())));
}
