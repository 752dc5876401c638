#pragma once

#include <QAbstractScrollArea>
#include <QElapsedTimer>
#include <QString>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "log/log_text.h"
#include "main/logview/log_line_metrics.h"

class LineHandover;
class QContextMenuEvent;
class QEvent;
class QFocusEvent;
class QInputMethodEvent;
class QKeyEvent;
class QMouseEvent;
class QPainter;
class QPaintEvent;
class QResizeEvent;

// The log view: plain, editable text with CR LF line breaks, no word wrap, both scroll bars
// always shown. Built for millions of lines: the text lives in a compact LogText and only the
// visible lines are drawn, in the system's fixed-width font.
//
// Lines arrive by AppendLine() on this thread or through an attached LineHandover from another
// thread. A line pushed into the handover counts as appended: the view takes all pending lines
// before it answers a read, handles user input or changes its text. Its event loop and its paints
// take them as well, a flood in slices so that the window keeps answering meanwhile.
class LogView : public QAbstractScrollArea {
  Q_OBJECT

 public:
  explicit LogView(QWidget* parent = nullptr);
  ~LogView() override;

  // The attached handover must outlive the view or be detached (nullptr) first.
  void AttachHandover(LineHandover* handover);
  // Where an error of the view's own input paths (typing, paste, the queued taking of lines)
  // is reported; no exception leaves the view into Qt's event loop.
  void SetErrorReport(std::function<void(const std::string& message)> report);

  void Clear();  // drops all text, pending lines included
  // Adds a line at the end (see LogText::AppendLine); the caret goes to the end of the added
  // text and is scrolled into view, a selection is dropped.
  void AppendLine(std::string_view utf8_line);

  QString WholeText();      // CR LF line breaks, the user's edits included
  std::string WholeUtf8();  // the same text in UTF-8, as stored: no detour through UTF-16
  // The same in pieces that end at line breaks: see LogText::ForEachPiece.
  void ForEachUtf8Piece(const std::function<void(std::string_view piece)>& take);
  QString SelectedText();  // CR LF line breaks; empty without a selection
  // Lines as a text file counts them: a final line break ends the last line, it starts none.
  std::size_t LineCount();

  // Following (the default), an append moves the caret to the end, drops a selection and
  // scrolls to it. Not following, an append moves neither the view, the caret nor a selection,
  // so the user can read and select while lines arrive. Turning it on jumps to the end.
  void SetFollowing(bool following);
  bool Following() const { return following_; }

  // For the Edit menu and Find.
  void SelectAll();
  void Copy();
  bool HasSelection() const { return anchor_ != caret_; }
  TextPosition SelectionStart() const { return std::min(anchor_, caret_); }
  TextPosition SelectionEnd() const { return std::max(anchor_, caret_); }
  // Selects from..to and scrolls it into view.
  void Select(TextPosition from, TextPosition to);
  // The text as it stands, pending lines taken first. Valid until the next change.
  const LogText& Text();

  QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

 public slots:
  void FlushPending();  // takes the handover's pending lines

 protected:
  bool event(QEvent* event) override;
  bool viewportEvent(QEvent* event) override;
  void changeEvent(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  void keyPressEvent(QKeyEvent* event) override;
  void inputMethodEvent(QInputMethodEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  enum class Move;
  struct MoveKey;

  // Lines from the handover (log_view.cpp). Taking lines and showing them are apart: the event
  // loop appends lines in slices and shows them at a paced rate; a read, an input or an edit
  // appends all of them and shows them at once.
  void ScheduleFlush();  // any thread
  void RunScheduledFlush();
  // Runs an entry from Qt's event loop; an exception goes to the error report instead.
  void Guarded(const std::function<void()>& entry);
  bool HandleEvent(QEvent* event);
  bool HandleViewportEvent(QEvent* event);
  bool AppendPending(std::size_t budget = SIZE_MAX);  // true if it appended any line
  void AppendSlice();
  void AppendToText(std::string_view utf8_line);
  void ShowAppended();
  void ShowAppendedSoon();
  void TextChanged();  // after every change: scroll bars, caret into view, repaint

  // Editing and selection (log_view_input.cpp).
  void MoveCaret(TextPosition to, bool keep_anchor);
  void ReplaceSelection(std::string_view utf8_text);
  void DeleteTo(TextPosition to);  // removes caret..to, or the selection if there is one
  void DeleteSelection();
  void OfferSelection();
  void Cut();
  void Paste();
  void Delete();

  // Keys (log_view_input.cpp).
  static const MoveKey* MatchMoveKey(const QKeyEvent* event, bool& select);
  static bool IsEditingKey(const QKeyEvent* event);
  static bool IsTypedText(const QKeyEvent* event);
  bool HandleMovementKey(const QKeyEvent* event);
  bool HandleEditingKey(const QKeyEvent* event);
  bool HandleTypedText(const QKeyEvent* event);
  using LineStep = std::size_t (*)(std::string_view line, std::size_t column);
  TextPosition Target(Move move) const;
  TextPosition StepBack(LineStep within_line) const;     // or over the break before the line
  TextPosition StepForward(LineStep within_line) const;  // or over the break after the line
  TextPosition VerticalTarget(std::ptrdiff_t lines) const;

  // Geometry (log_view.cpp). Viewport x of the text's left edge; lines are counted from the
  // first one shown.
  void WidenFor(std::size_t first_line, std::size_t last_line);
  void UpdateScrollBars();
  void EnsureCaretVisible();
  int FullyVisibleLines() const;
  qreal TextOriginX() const;
  std::size_t LineAt(int viewport_y) const;
  TextPosition PositionAt(QPoint viewport_point) const;
  QRect CaretRect() const;  // in viewport coordinates

  void PaintSelectionOn(QPainter& painter, std::size_t index, qreal x, int y, QRect clip) const;

  LogText text_;
  TextPosition caret_;
  TextPosition anchor_;     // the other end of the selection; equal to caret_ without one
  qreal preferred_x_ = -1;  // kept over Up/Down/PgUp/PgDn, so the caret returns to its column
  bool mouse_selecting_ = false;
  bool following_ = true;

  std::function<void(const std::string&)> error_report_;
  LineHandover* handover_ = nullptr;
  std::atomic<bool> flush_scheduled_ = false;
  std::vector<std::string> taken_;  // taken from the handover; those from next_taken_ on are
  std::size_t next_taken_ = 0;      // not in text_ yet, but count as appended all the same
  QTimer show_timer_;
  QElapsedTimer since_shown_;

  LogLineMetrics metrics_{font()};
  qreal widest_line_ = 0;  // width of the widest line seen since the last Clear
};
