// The log view's answers to the user: keys, input methods, the mouse, the context menu and the
// editing commands they lead to.

#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollBar>

#include <algorithm>
#include <iterator>

#include "main/logview/log_view.h"

enum class LogView::Move {
  kPreviousChar,
  kNextChar,
  kPreviousWord,
  kNextWord,
  kLineUp,
  kLineDown,
  kPageUp,
  kPageDown,
  kLineStart,
  kLineEnd,
  kDocumentStart,
  kDocumentEnd,
};

// A row of the table in MatchMoveKey. Both key bindings lead to the same place; they differ only
// in whether the anchor stays behind and so extends the selection.
struct LogView::MoveKey {
  QKeySequence::StandardKey move;
  QKeySequence::StandardKey select;
  Move where;
};

namespace {

// Position in UTF-16 code units, as input methods count.
int Utf16Position(std::string_view line, std::size_t column) {
  // Columns are byte offsets into UTF-8, so the prefix is decoded and its QChars counted. With a
  // 1-byte, a 2-byte and a 4-byte character before it, column 7 becomes position 4, since the last
  // of them is a surrogate pair.
  return static_cast<int>(QString::fromUtf8(line.substr(0, column)).size());
}

QString MenuText(const QString& text, QKeySequence::StandardKey key) {
  const QString shortcut = QKeySequence(key).toString(QKeySequence::NativeText);
  // Qt shows what follows a tab in the shortcut column of a menu. This is display only: no
  // shortcut is registered, and the keys themselves are still handled by keyPressEvent.
  return shortcut.isEmpty() ? text : text + QLatin1Char('\t') + shortcut;
}

}  // namespace

void LogView::keyPressEvent(QKeyEvent* event) {
  // The handlers run in this order and the first one that returns true ends the chain, so a key
  // press never acts twice.
  if (HandleEditingKey(event) || HandleMovementKey(event) || HandleTypedText(event)) {
    event->accept();
    return;
  }
  event->ignore();  // Tab, Esc, function keys...: for the window
}

const LogView::MoveKey* LogView::MatchMoveKey(const QKeyEvent* event, bool& select) {
  static constexpr MoveKey kMoveKeys[] = {
      {QKeySequence::MoveToPreviousChar, QKeySequence::SelectPreviousChar, Move::kPreviousChar},
      {QKeySequence::MoveToNextChar, QKeySequence::SelectNextChar, Move::kNextChar},
      {QKeySequence::MoveToPreviousWord, QKeySequence::SelectPreviousWord, Move::kPreviousWord},
      {QKeySequence::MoveToNextWord, QKeySequence::SelectNextWord, Move::kNextWord},
      {QKeySequence::MoveToPreviousLine, QKeySequence::SelectPreviousLine, Move::kLineUp},
      {QKeySequence::MoveToNextLine, QKeySequence::SelectNextLine, Move::kLineDown},
      {QKeySequence::MoveToPreviousPage, QKeySequence::SelectPreviousPage, Move::kPageUp},
      {QKeySequence::MoveToNextPage, QKeySequence::SelectNextPage, Move::kPageDown},
      {QKeySequence::MoveToStartOfLine, QKeySequence::SelectStartOfLine, Move::kLineStart},
      {QKeySequence::MoveToEndOfLine, QKeySequence::SelectEndOfLine, Move::kLineEnd},
      {QKeySequence::MoveToStartOfDocument, QKeySequence::SelectStartOfDocument,
       Move::kDocumentStart},
      {QKeySequence::MoveToEndOfDocument, QKeySequence::SelectEndOfDocument, Move::kDocumentEnd},
  };
  for (const MoveKey& key : kMoveKeys) {
    // Rewritten for each row, so on a match it tells which of the two bindings fired. The caller
    // may rely on it only when the result is not null.
    select = event->matches(key.select);
    if (select || event->matches(key.move)) {
      return &key;
    }
  }
  return nullptr;
}

bool LogView::HandleMovementKey(const QKeyEvent* event) {
  bool select = false;
  const MoveKey* key = MatchMoveKey(event, select);
  if (key == nullptr) {
    return false;
  }
  const Move where = key->where;
  // A plain Left or Right with a selection collapses it to its edge instead of stepping: with the
  // anchor at column 3 and the caret at 8, Left goes to 3 and Right stays at 8.
  if (!select && HasSelection() && (where == Move::kPreviousChar || where == Move::kNextChar)) {
    MoveCaret(where == Move::kPreviousChar ? std::min(anchor_, caret_) : std::max(anchor_, caret_),
              false);
    preferred_x_ = -1;
    return true;
  }
  const bool vertical = where == Move::kLineUp || where == Move::kLineDown ||
                        where == Move::kPageUp || where == Move::kPageDown;
  // A negative preferred_x_ means that none is set. The first vertical move records the caret's x
  // and later ones reuse it, so going from x 200 through a short line to a long one lands near 200
  // again. A horizontal move forgets it.
  if (!vertical) {
    preferred_x_ = -1;
  } else if (preferred_x_ < 0) {
    preferred_x_ = metrics_.X(text_.Line(caret_.line), caret_.column);
  }
  if (where == Move::kPageUp || where == Move::kPageDown) {
    // The page scrolls with the caret, which keeps its row on screen.
    const int page = FullyVisibleLines();
    // The scroll bar clamps the value to its range, so near either end the view may move by less
    // than a page. Target() does its own clamping of the caret's line.
    verticalScrollBar()->setValue(verticalScrollBar()->value() +
                                  (where == Move::kPageUp ? -page : page));
  }
  MoveCaret(Target(where), select);
  return true;
}

bool LogView::IsEditingKey(const QKeyEvent* event) {
  // HandleEditingKey needs a branch for each key in this list, except the two separators: what it
  // doesn't recognise ends in its last branch and inserts a line break.
  static constexpr QKeySequence::StandardKey kEditingKeys[] = {
      QKeySequence::SelectAll,
      QKeySequence::Copy,
      QKeySequence::Cut,
      QKeySequence::Paste,
      QKeySequence::Delete,
      QKeySequence::DeleteStartOfWord,
      QKeySequence::DeleteEndOfWord,
      QKeySequence::InsertParagraphSeparator,
      QKeySequence::InsertLineSeparator,
  };
  if (std::any_of(std::begin(kEditingKeys), std::end(kEditingKeys),
                  [event](QKeySequence::StandardKey key) { return event->matches(key); })) {
    return true;
  }
  // The keypad flag is masked out because it says only where the key sits. Backspace with Ctrl or
  // Alt counts only if the platform binds it to one of the keys above.
  const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
  return event->key() == Qt::Key_Backspace &&
         (modifiers == Qt::NoModifier || modifiers == Qt::ShiftModifier);
}

bool LogView::HandleEditingKey(const QKeyEvent* event) {
  if (!IsEditingKey(event)) {
    return false;
  }
  if (event->matches(QKeySequence::SelectAll)) {
    SelectAll();
  } else if (event->matches(QKeySequence::Copy)) {
    Copy();
  } else if (event->matches(QKeySequence::Cut)) {
    Cut();
  } else if (event->matches(QKeySequence::Paste)) {
    // The word deletions have to be tested before the plain Backspace below. Where Ctrl+Backspace
    // is bound to DeleteStartOfWord, its key() is Key_Backspace too, and the other order would
    // remove a single character.
    Paste();
  } else if (event->matches(QKeySequence::DeleteStartOfWord)) {
    DeleteTo(Target(Move::kPreviousWord));
  } else if (event->matches(QKeySequence::DeleteEndOfWord)) {
    DeleteTo(Target(Move::kNextWord));
  } else if (event->matches(QKeySequence::Delete)) {
    Delete();
  } else if (event->key() == Qt::Key_Backspace) {
    DeleteTo(Target(Move::kPreviousChar));
  } else {
    ReplaceSelection("\r\n");  // Enter starts a new line
  }
  return true;
}

bool LogView::IsTypedText(const QKeyEvent* event) {
  const QString text = event->text();
  // Shift and the keypad flag are let through, so capitals and keypad digits count as text.
  if (text.isEmpty() ||
      (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
    return false;
  }
  // Tab, Enter, Backspace, Esc and the like carry control characters; they are not text.
  return std::none_of(text.begin(), text.end(),
                      [](QChar c) { return c.category() == QChar::Other_Control; });
}

bool LogView::HandleTypedText(const QKeyEvent* event) {
  if (!IsTypedText(event)) {
    return false;
  }
  // The temporary UTF-8 string lives until the end of the full expression, which covers the whole
  // call that views it.
  ReplaceSelection(event->text().toStdString());
  return true;
}

// Only computes a position from caret_ and leaves the state alone, so movement keys pass the
// result to MoveCaret and delete keys pass it to DeleteTo.
TextPosition LogView::Target(Move move) const {
  switch (move) {
    case Move::kPreviousChar:
      return StepBack(PreviousCharColumn);
    case Move::kNextChar:
      return StepForward(NextCharColumn);
    case Move::kPreviousWord:
      return StepBack(PreviousWordStart);
    case Move::kNextWord:
      return StepForward(NextWordStart);
    case Move::kLineUp:
      return VerticalTarget(-1);
    case Move::kLineDown:
      return VerticalTarget(1);
    case Move::kPageUp:
      return VerticalTarget(-FullyVisibleLines());
    case Move::kPageDown:
      return VerticalTarget(FullyVisibleLines());
    case Move::kLineStart:
      return {caret_.line, 0};
    case Move::kLineEnd:
      // Line ends are byte counts: the column after the last byte is a valid caret position, just
      // before the line break.
      return {caret_.line, text_.Line(caret_.line).size()};
    case Move::kDocumentStart:
      return {};
    case Move::kDocumentEnd:
      return text_.End();
  }
  return caret_;
}

TextPosition LogView::StepBack(LineStep within_line) const {
  if (caret_.column > 0) {
    return {caret_.line, within_line(text_.Line(caret_.line), caret_.column)};
  }
  if (caret_.line == 0) {
    return caret_;
  }
  return {caret_.line - 1, text_.Line(caret_.line - 1).size()};  // over the line break
}

TextPosition LogView::StepForward(LineStep within_line) const {
  const std::string_view line = text_.Line(caret_.line);
  if (caret_.column < line.size()) {
    return {caret_.line, within_line(line, caret_.column)};
  }
  // On the last line there is no break to step over, so the caret stays and Delete at the end of
  // the text removes nothing.
  if (caret_.line + 1 == text_.LineCount()) {
    return caret_;
  }
  return {caret_.line + 1, 0};  // over the line break
}

TextPosition LogView::VerticalTarget(std::ptrdiff_t lines) const {
  const auto last = static_cast<std::ptrdiff_t>(text_.LineCount() - 1);
  const auto line = static_cast<std::size_t>(
      std::clamp(static_cast<std::ptrdiff_t>(caret_.line) + lines, std::ptrdiff_t{0}, last));
  const qreal x =
      preferred_x_ >= 0 ? preferred_x_ : metrics_.X(text_.Line(caret_.line), caret_.column);
  return {line, metrics_.NearestColumn(text_.Line(line), x)};
}

void LogView::inputMethodEvent(QInputMethodEvent* event) {
  // Only committed text changes the log. An event that carries just a composition in progress is
  // accepted without an edit.
  if (!event->commitString().isEmpty()) {
    ReplaceSelection(event->commitString().toStdString());
  }
  event->accept();
}

QVariant LogView::inputMethodQuery(Qt::InputMethodQuery query) const {
  // The caret's line alone serves as the surrounding text, so the cursor and anchor positions
  // below are counted from the start of that line.
  const std::string_view line = text_.Line(caret_.line);
  switch (query) {
    case Qt::ImEnabled:
      return true;
    case Qt::ImCursorRectangle:
      // CaretRect() is relative to the viewport, while the query is answered in the coordinates of
      // the whole widget.
      return CaretRect().translated(viewport()->pos());
    case Qt::ImFont:
      return font();
    case Qt::ImCursorPosition:
      return Utf16Position(line, caret_.column);
    case Qt::ImAnchorPosition:
      // An anchor on another line has no position within the surrounding text. Reporting the caret
      // instead tells the input method that nothing is selected in this line.
      return anchor_.line == caret_.line ? Utf16Position(line, anchor_.column)
                                         : Utf16Position(line, caret_.column);
    case Qt::ImSurroundingText:
      return QString::fromUtf8(line);
    case Qt::ImCurrentSelection:
      return QString::fromUtf8(text_.Text(anchor_, caret_));
    default:
      return QAbstractScrollArea::inputMethodQuery(query);
  }
}

// Mouse and context menu.

void LogView::mousePressEvent(QMouseEvent* event) {
  // Other buttons leave caret and selection alone, so a right click keeps the selection that the
  // context menu works on.
  if (event->button() != Qt::LeftButton) {
    event->ignore();
    return;
  }
  preferred_x_ = -1;
  MoveCaret(PositionAt(event->position().toPoint()),
            event->modifiers().testFlag(Qt::ShiftModifier));
  mouse_selecting_ = true;
}

void LogView::mouseMoveEvent(QMouseEvent* event) {
  // A drag counts only if it began with a press handled here. The button check also stops it when
  // the release never reached the view.
  if (!mouse_selecting_ || !event->buttons().testFlag(Qt::LeftButton)) {
    return;
  }
  MoveCaret(PositionAt(event->position().toPoint()), true);
}

void LogView::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    mouse_selecting_ = false;
    OfferSelection();
  }
}

void LogView::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    return;
  }
  const QPoint point = event->position().toPoint();
  const std::size_t index = LineAt(point.y());
  const std::string_view line = text_.Line(index);
  // The text origin turns viewport x into text x: with the text scrolled so that its left edge is
  // at -30, a click at 90 is looked up at 120.
  const auto [begin, end] = WordAt(line, metrics_.ColumnUnder(line, point.x() - TextOriginX()));
  anchor_ = {index, begin};
  MoveCaret({index, end}, true);
  // Qt sends the double click in place of the second press. With the flag off, a small move before
  // the release doesn't shrink or stretch the selected word.
  mouse_selecting_ = false;
  OfferSelection();
}

void LogView::contextMenuEvent(QContextMenuEvent* event) {
  // A popup, not exec(): the event loop, and with it the log, keeps running while it is open.
  auto* menu = new QMenu(this);
  menu->setAttribute(Qt::WA_DeleteOnClose);
  const auto add = [this, menu](const QString& text, QKeySequence::StandardKey key, bool enabled,
                                void (LogView::*command)()) {
    QAction* action = menu->addAction(MenuText(text, key));
    action->setEnabled(enabled);
    // Having the view as context object drops the connection when the view is destroyed. The
    // enabled states date from the menu's opening and lines may have arrived since, so Cut and
    // Copy test the selection again.
    connect(action, &QAction::triggered, this, [this, command] {
      Guarded([this, command] {
        FlushPending();  // the click is input like any other
        (this->*command)();
      });
    });
  };
  const bool selected = HasSelection();
  add(tr("Cu&t"), QKeySequence::Cut, selected, &LogView::Cut);
  add(tr("&Copy"), QKeySequence::Copy, selected, &LogView::Copy);
  add(tr("&Paste"), QKeySequence::Paste, !QGuiApplication::clipboard()->text().isEmpty(),
      &LogView::Paste);
  add(tr("&Delete"), QKeySequence::Delete, selected, &LogView::Delete);
  menu->addSeparator();
  add(tr("Select &All"), QKeySequence::SelectAll, !text_.IsEmpty(), &LogView::SelectAll);
  menu->popup(event->globalPos());
}

// Editing commands.

void LogView::MoveCaret(TextPosition to, bool keep_anchor) {
  caret_ = to;
  if (!keep_anchor) {
    anchor_ = caret_;
  }
  // This may scroll or not, so the repaint is requested in either case: the caret and the
  // selection can change without any scrolling.
  EnsureCaretVisible();
  viewport()->update();
}

void LogView::ReplaceSelection(std::string_view utf8_text) {
  // Taken before the removal because the lower end stays valid when the text after it goes; the
  // upper end may then lie outside the text. Replacing {2, 4}..{3, 1} with "ab" puts the caret at
  // {2, 6}. Without a selection both ends are equal and nothing is removed.
  const TextPosition from = std::min(anchor_, caret_);
  text_.Remove(anchor_, caret_);
  caret_ = anchor_ = text_.Insert(from, utf8_text);
  // The inserted text may span several lines, so all of them are measured, and before TextChanged,
  // which sets the scroll bars.
  WidenFor(from.line, caret_.line);
  TextChanged();
}

void LogView::DeleteSelection() {
  // DeleteTo ignores its argument when there is a selection; without one, this is the empty range
  // from the caret to itself.
  DeleteTo(caret_);
}

void LogView::DeleteTo(TextPosition to) {
  const TextPosition other = HasSelection() ? anchor_ : to;
  text_.Remove(other, caret_);
  caret_ = anchor_ = std::min(other, caret_);
  TextChanged();
}

void LogView::SelectAll() {
  // Set directly rather than through MoveCaret, so that selecting everything doesn't scroll the
  // view to the end.
  anchor_ = {};
  caret_ = text_.End();
  viewport()->update();
}

void LogView::Copy() {
  if (!HasSelection()) {
    return;
  }
  // The clipboard gets this platform's line breaks, so a paste elsewhere shows no stray CRs.
  QGuiApplication::clipboard()->setText(QString::fromUtf8(text_.Text(anchor_, caret_, "\n")));
}

void LogView::OfferSelection() {
  // Where the system has a primary selection (X11), text selected with the mouse can be pasted
  // elsewhere with the middle button.
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (HasSelection() && clipboard->supportsSelection()) {
    clipboard->setText(QString::fromUtf8(text_.Text(anchor_, caret_, "\n")), QClipboard::Selection);
  }
}

void LogView::Cut() {
  if (!HasSelection()) {
    return;
  }
  // Copy reads the selected text from text_, so it has to come before the deletion.
  Copy();
  DeleteSelection();
}

void LogView::Paste() {
  const QString text = QGuiApplication::clipboard()->text();
  // With no text on the clipboard, an image for example, the selection stays instead of being
  // replaced with nothing.
  if (!text.isEmpty()) {
    ReplaceSelection(text.toStdString());
  }
}

void LogView::Delete() {
  if (HasSelection()) {
    DeleteSelection();
  } else {
    DeleteTo(Target(Move::kNextChar));
  }
}
