/*
 * Shows a growing log with a caret and a selection, and keeps text, positions and scroll bars in
 * step. Lines wait in the handover until AppendPending() moves them through taken_ into text_, in
 * slices from the event loop or in FlushPending() before something reads or acts on the text.
 * After a slice, show_timer_ paces the scrolling and repainting; a flush does both at once. Events
 * come in through Guarded(), which turns exceptions into error reports. The vertical scroll bar
 * counts lines, the horizontal one pixels.
 */
#include "main/logview/log_view.h"

#include <QByteArrayView>
#include <QFocusEvent>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>

#include <algorithm>
#include <climits>
#include <cmath>
#include <utility>

#include "log/line_handover.h"
#include "main/widgets/error_report.h"
#include "posix/locale_codec.h"

namespace {

constexpr int kMargin = 3;  // between the frame and the text, as in a plain edit control
constexpr int kCaretWidth = 1;
// Lines that arrive through the event loop are scrolled to and repainted at most this often
// (milliseconds): enough for the eye, and a busy capture's paints leave time for input.
constexpr qint64 kShowInterval = 16;
// The event loop appends a flood of lines in slices of this many, a few milliseconds each, so
// that input and paints get their turn between them.
constexpr std::size_t kLinesPerSlice = 8192;

}  // namespace

LogView::LogView(QWidget* parent) : QAbstractScrollArea(parent) {
  setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  // Always shown, so that the viewport's size, from which UpdateScrollBars() works out the ranges,
  // does not itself change with the ranges.
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_InputMethodEnabled);
  viewport()->setCursor(Qt::IBeamCursor);
  viewport()->setBackgroundRole(QPalette::Base);
  metrics_ = LogLineMetrics(font());
  show_timer_.setSingleShot(true);
  // The timer's signal does not pass through event(), so it needs a Guarded() of its own.
  connect(&show_timer_, &QTimer::timeout, this, [this] { Guarded([this] { ShowAppended(); }); });
  UpdateScrollBars();
}

LogView::~LogView() {
  // The consumer captures this. The view does not own the handover, which has to outlive it or be
  // detached first.
  if (handover_ != nullptr) {
    handover_->SetWakeConsumer(nullptr);
  }
}

void LogView::AttachHandover(LineHandover* handover) {
  if (handover == handover_) {
    return;
  }
  FlushPending();  // lines already handed over belong to the log
  if (handover_ != nullptr) {
    handover_->SetWakeConsumer(nullptr);
  }
  handover_ = handover;
  if (handover_ != nullptr) {
    handover_->SetWakeConsumer([this] { ScheduleFlush(); });
    // Lines that were waiting before the consumer was set are fetched by this check.
    if (handover_->HasPending()) {
      ScheduleFlush();
    }
  }
}

void LogView::Clear() {
  // Pending lines count as appended, so they go as well.
  taken_.clear();
  next_taken_ = 0;
  if (handover_ != nullptr) {
    handover_->TakeAll();
  }
  text_.Clear();
  // Reset before ShowAppended(), which may look up the caret's line in the emptied text.
  caret_ = anchor_ = TextPosition{};
  widest_line_ = 0;
  mouse_selecting_ = false;
  ShowAppended();
}

void LogView::AppendLine(std::string_view utf8_line) {
  // Keeps the order: lines handed over earlier come first in the log.
  FlushPending();
  AppendToText(utf8_line);
  ShowAppended();
}

QString LogView::WholeText() {
  return QString::fromUtf8(WholeUtf8());
}

std::string LogView::WholeUtf8() {
  FlushPending();
  return text_.WholeText();
}

void LogView::ForEachUtf8Piece(const std::function<void(std::string_view piece)>& take) {
  constexpr std::size_t kPieceBytes = 1 << 20;
  FlushPending();
  text_.ForEachPiece(kPieceBytes, take);
}

QString LogView::SelectedText() {
  FlushPending();
  return QString::fromUtf8(text_.Text(anchor_, caret_));
}

std::size_t LogView::LineCount() {
  FlushPending();
  // The empty line behind a closing line break does not count: "a\nb\n" is 3 lines to the store
  // and 2 here, and an empty log has 0.
  const bool last_line_empty = text_.IsEmpty() || text_.EndsWithLineBreak();
  return text_.LineCount() - (last_line_empty ? 1 : 0);
}

void LogView::FlushPending() {
  // An active timer means that lines already in the text are not yet reflected in the scroll bars,
  // so they are shown now even if nothing new was pending.
  if (AppendPending() || show_timer_.isActive()) {
    ShowAppended();
  }
}

// Appends up to budget lines and tells whether there were any. taken_ keeps an unfinished batch
// between calls, and next_taken_ is its next line: with kLinesPerSlice as the budget, a batch of
// 20000 goes in as 8192, 8192 and 3616.
bool LogView::AppendPending(std::size_t budget) {
  bool appended = false;
  bool took = false;  // one take per call: a busy producer cannot keep the loop going
  while (budget > 0) {
    if (next_taken_ == taken_.size()) {
      taken_.clear();
      next_taken_ = 0;
      if (took || handover_ == nullptr) {
        break;
      }
      taken_ = handover_->TakeAll();
      took = true;
      continue;
    }
    // The index moves on before the append runs, so a line whose append throws is not tried again.
    AppendToText(taken_[next_taken_++]);
    appended = true;
    --budget;
  }
  return appended;
}

void LogView::AppendSlice() {
  if (AppendPending(kLinesPerSlice)) {
    ShowAppendedSoon();
  }
  if (next_taken_ < taken_.size()) {
    ScheduleFlush();  // the rest after the events queued meanwhile
  }
}

void LogView::ShowAppended() {
  show_timer_.stop();
  since_shown_.start();
  if (following_) {
    TextChanged();
  } else {
    UpdateScrollBars();  // the range grows below the view; its position stays
    viewport()->update();
  }
}

void LogView::SetFollowing(bool following) {
  following_ = following;
  if (following_) {
    FlushPending();
    caret_ = anchor_ = text_.End();
    mouse_selecting_ = false;
    TextChanged();
  }
}

void LogView::Select(TextPosition from, TextPosition to) {
  // Flushed first: while following, an append moves both ends to the end of the text and would
  // undo a selection set before it.
  FlushPending();
  anchor_ = from;
  caret_ = to;
  mouse_selecting_ = false;
  EnsureCaretVisible();
  viewport()->update();
}

const LogText& LogView::Text() {
  FlushPending();
  return text_;
}

void LogView::ShowAppendedSoon() {
  if (show_timer_.isActive()) {
    return;
  }
  // Shown 5 ms ago, it waits another 11; shown 16 ms ago or more, or not at all yet, it goes at
  // once. Appends made while the timer runs share its repaint.
  const qint64 wait = since_shown_.isValid() ? kShowInterval - since_shown_.elapsed() : 0;
  if (wait <= 0) {
    ShowAppended();
  } else {
    show_timer_.start(static_cast<int>(wait));
  }
}

void LogView::ScheduleFlush() {
  // Only the call that turns the flag on posts an event, so a burst of wakes costs one. The atomic
  // flag and a queued call are all it uses, which also works from another thread.
  if (!flush_scheduled_.exchange(true)) {
    QMetaObject::invokeMethod(this, &LogView::RunScheduledFlush, Qt::QueuedConnection);
  }
}

void LogView::RunScheduledFlush() {
  // Cleared before the lines are taken: a wake during the slice then queues a new flush, where
  // clearing afterwards could lose it.
  flush_scheduled_.store(false);
  Guarded([this] { AppendSlice(); });
}

void LogView::AppendToText(std::string_view utf8_line) {
  // The append may change the present last line, so that one is measured again along with what is
  // added.
  const std::size_t first_changed = text_.LineCount() - 1;
  // The store takes valid UTF-8 only; malformed input becomes U+FFFD, as it would on screen.
  const bool valid = posix::IsAscii(utf8_line) || QByteArrayView(utf8_line).isValidUtf8();
  const TextPosition end = valid ? text_.AppendLine(utf8_line)
                                 : text_.AppendLine(QString::fromUtf8(utf8_line).toStdString());
  if (following_) {
    caret_ = anchor_ = end;
    mouse_selecting_ = false;  // the selection being dragged is gone
  }
  WidenFor(first_changed, text_.LineCount() - 1);
}

void LogView::TextChanged() {
  preferred_x_ = -1;
  // Ranges first: a scroll bar clamps setValue() to its range, so a caret in lines just added
  // could not be reached otherwise.
  UpdateScrollBars();
  EnsureCaretVisible();
  viewport()->update();
}

// ---- Events ----

bool LogView::event(QEvent* event) {
  bool handled = true;  // an event whose handling failed counts as handled
  Guarded([&] { handled = HandleEvent(event); });
  return handled;
}

bool LogView::viewportEvent(QEvent* event) {
  bool handled = true;
  Guarded([&] { handled = HandleViewportEvent(event); });
  return handled;
}

// Qt does not support exceptions that leave an event handler, so they stop here. Without an error
// report set they are dropped.
void LogView::Guarded(const std::function<void()>& entry) {
  try {
    entry();
  } catch (...) {
    if (error_report_) {
      try {
        error_report_(CurrentExceptionMessage());
      } catch (...) {
        // Nothing else is left to tell the user with.
      }
    }
  }
}

void LogView::SetErrorReport(std::function<void(const std::string& message)> report) {
  error_report_ = std::move(report);
}

bool LogView::HandleEvent(QEvent* event) {
  switch (event->type()) {
    case QEvent::ShortcutOverride: {
      // Keys the view edits with must reach it even if the window binds them as shortcuts.
      auto* key = static_cast<QKeyEvent*>(event);
      bool select = false;
      if (IsEditingKey(key) || MatchMoveKey(key, select) != nullptr || IsTypedText(key)) {
        // Accepting the override makes Qt deliver the key as an ordinary KeyPress instead of
        // triggering the shortcut.
        key->accept();
        return true;
      }
      break;
    }
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::InputMethod:
    case QEvent::ContextMenu:
      FlushPending();
      break;
    default:
      break;
  }
  return QAbstractScrollArea::event(event);
}

bool LogView::HandleViewportEvent(QEvent* event) {
  switch (event->type()) {
    case QEvent::Paint:
      AppendSlice();  // shown with the next paced scroll and repaint
      break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
      // This settles a paced scroll that is still waiting, too, so the mouse point is mapped with
      // text and scroll bars in step.
      FlushPending();
      break;
    default:
      break;
  }
  return QAbstractScrollArea::viewportEvent(event);
}

void LogView::changeEvent(QEvent* event) {
  QAbstractScrollArea::changeEvent(event);
  if (event->type() == QEvent::FontChange) {
    metrics_ = LogLineMetrics(font());
    // WidenFor() can only raise the maximum, and the new font may be narrower. Finding it again
    // measures every line of the log.
    widest_line_ = 0;
    WidenFor(0, text_.LineCount() - 1);
    UpdateScrollBars();
    viewport()->update();
  }
}

void LogView::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  UpdateScrollBars();
}

// The vertical distance is in lines, not pixels, so the viewport's contents are not shifted by it
// but painted anew.
void LogView::scrollContentsBy(int /*dx*/, int /*dy*/) {
  viewport()->update();
}

void LogView::focusInEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusInEvent(event);
  viewport()->update();
}

void LogView::focusOutEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusOutEvent(event);
  viewport()->update();
}

// ---- Geometry ----

void LogView::WidenFor(std::size_t first_line, std::size_t last_line) {
  for (std::size_t i = first_line; i <= last_line; ++i) {
    widest_line_ = std::max(widest_line_, metrics_.Width(text_.Line(i)));
  }
}

void LogView::UpdateScrollBars() {
  const int visible = FullyVisibleLines();
  const auto lines = static_cast<long long>(text_.LineCount());
  QScrollBar* vertical = verticalScrollBar();
  // The value is the number of the top line: 100 lines with 30 fully visible give 0 to 70.
  const long long hidden_lines = std::max(0LL, lines - visible);
  vertical->setRange(0, static_cast<int>(std::min<long long>(hidden_lines, INT_MAX)));
  vertical->setPageStep(visible);
  vertical->setSingleStep(1);

  const int width = viewport()->width();
  // A widest line of 500.4 pixels needs 501 + 6 + 1 = 508, which in a viewport 400 wide gives a
  // range of 0 to 108.
  const int content = static_cast<int>(std::ceil(widest_line_)) + 2 * kMargin + kCaretWidth;
  QScrollBar* horizontal = horizontalScrollBar();
  horizontal->setRange(0, std::max(0, content - width));
  horizontal->setPageStep(std::max(1, width));
  horizontal->setSingleStep(std::max(1, static_cast<int>(std::lround(metrics_.CharWidth()))));
}

void LogView::EnsureCaretVisible() {
  QScrollBar* vertical = verticalScrollBar();
  const auto first = static_cast<std::size_t>(vertical->value());
  const auto visible = static_cast<std::size_t>(FullyVisibleLines());
  if (caret_.line < first) {
    vertical->setValue(static_cast<int>(caret_.line));
  } else if (caret_.line >= first + visible) {
    vertical->setValue(static_cast<int>(caret_.line + 1 - visible));
  }

  QScrollBar* horizontal = horizontalScrollBar();
  const qreal x = metrics_.X(text_.Line(caret_.line), caret_.column);  // from the text's left edge
  const int width = viewport()->width() - 2 * kMargin - kCaretWidth;
  if (x < horizontal->value()) {
    horizontal->setValue(static_cast<int>(std::floor(x)));
  } else if (x > horizontal->value() + width) {
    horizontal->setValue(static_cast<int>(std::ceil(x)) - width);
  }
}

int LogView::FullyVisibleLines() const {
  // At least 1, so that in a viewport lower than one line EnsureCaretVisible() still puts the
  // caret's line on top.
  return std::max(1, viewport()->height() / metrics_.LineHeight());
}

qreal LogView::TextOriginX() const {
  return kMargin - horizontalScrollBar()->value();
}

std::size_t LogView::LineAt(int viewport_y) const {
  const int first = verticalScrollBar()->value();
  const int row = viewport_y >= 0 ? viewport_y / metrics_.LineHeight()
                                  : -1 - (-viewport_y - 1) / metrics_.LineHeight();
  const long long line = std::clamp<long long>(static_cast<long long>(first) + row, 0,
                                               static_cast<long long>(text_.LineCount()) - 1);
  return static_cast<std::size_t>(line);
}

TextPosition LogView::PositionAt(QPoint viewport_point) const {
  const std::size_t index = LineAt(viewport_point.y());
  return {index, metrics_.NearestColumn(text_.Line(index), viewport_point.x() - TextOriginX())};
}

QRect LogView::CaretRect() const {
  const int first = verticalScrollBar()->value();
  const qreal x = TextOriginX() + metrics_.X(text_.Line(caret_.line), caret_.column);
  const auto row = static_cast<long long>(caret_.line) - first;
  return {static_cast<int>(std::floor(x)), static_cast<int>(row * metrics_.LineHeight()),
          kCaretWidth, metrics_.LineHeight()};
}

// ---- Painting ----

void LogView::paintEvent(QPaintEvent* event) {
  QPainter painter(viewport());
  painter.setFont(font());
  const QRect clip = event->rect();
  const auto first = static_cast<std::size_t>(verticalScrollBar()->value());
  const std::size_t from =
      first + static_cast<std::size_t>(std::max(0, clip.top()) / metrics_.LineHeight());
  const std::size_t to = std::min(
      text_.LineCount(),
      first + static_cast<std::size_t>(std::max(0, clip.bottom()) / metrics_.LineHeight()) + 1);
  const qreal x = TextOriginX();
  painter.setPen(palette().color(QPalette::Text));
  for (std::size_t i = from; i < to; ++i) {
    const int y = static_cast<int>(i - first) * metrics_.LineHeight();
    metrics_.Draw(painter, text_.Line(i), QPointF(x, y), clip);
    if (HasSelection()) {
      PaintSelectionOn(painter, i, x, y, clip);
    }
  }
  if (hasFocus()) {
    painter.fillRect(CaretRect(), palette().color(QPalette::Text));
  }
}

void LogView::PaintSelectionOn(QPainter& painter, std::size_t index, qreal x, int y,
                               QRect clip) const {
  const TextPosition begin = std::min(anchor_, caret_);
  const TextPosition end = std::max(anchor_, caret_);
  if (index < begin.line || index > end.line) {
    return;
  }
  const std::string_view line = text_.Line(index);
  const std::size_t from = index == begin.line ? begin.column : 0;
  const std::size_t to = index == end.line ? end.column : line.size();
  // A selected line break shows as one blank's width behind the line.
  const qreal break_width = index < end.line ? metrics_.BlankWidth() : 0;
  const qreal left = x + metrics_.X(line, from);
  const qreal right = x + metrics_.X(line, to) + break_width;
  if (right <= left) {
    return;
  }
  const QRectF area(left, y, right - left, metrics_.LineHeight());
  painter.fillRect(area, palette().color(QPalette::Highlight));
  painter.save();
  // The whole line is drawn again from its own origin and clipped, so selected characters stay
  // exactly where the plain ones were. restore() brings back the plain pen and clip for the next
  // line.
  painter.setClipRect(area);
  painter.setPen(palette().color(QPalette::HighlightedText));
  metrics_.Draw(painter, line, QPointF(x, y), clip);
  painter.restore();
}
