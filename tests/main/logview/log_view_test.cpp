/*
 * Drives a LogView as a user and a producer thread would, with key, mouse and input method events
 * on one side and lines pushed into a LineHandover on the other, then reads the text, selection,
 * clipboard and scroll bars. The fixture shows a fresh view for each test. Pushed lines wait in
 * the handover until the view takes them, in the event loop, when painting, in FlushPending or
 * when its text is read. Whichever way they come, they must end up whole, in order and under the
 * same rule as lines appended directly. A handover must be detached from the view before it is
 * destroyed, which AttachedHandover takes care of.
 */
#include "main/logview/log_view.h"

#include <QAction>
#include <QApplication>
#include <QByteArrayView>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontMetricsF>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QMenu>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "log/line_handover.h"

namespace {

using Key = std::pair<Qt::Key, Qt::KeyboardModifiers>;

// Each key is pressed and released in turn, so a later key acts on the caret and selection the
// earlier ones left.
void Press(LogView& view, std::initializer_list<Key> keys) {
  for (const auto& [key, modifiers] : keys) {
    QTest::keyClick(&view, key, modifiers);
  }
}

constexpr Qt::KeyboardModifiers kNone = Qt::NoModifier;
constexpr Qt::KeyboardModifiers kCtrl = Qt::ControlModifier;
constexpr Qt::KeyboardModifiers kShift = Qt::ShiftModifier;

QString NumberedLines(int count, const char* line_break) {
  QString text;
  for (int i = 0; i < count; ++i) {
    text += QStringLiteral("line %1").arg(i) + QLatin1String(line_break);
  }
  return text;
}

// Attaches a handover for one test and detaches it again, also when an assertion ends the test.
class AttachedHandover {
 public:
  // Declare it after the handover: locals are destroyed in reverse order, so the view lets go of
  // the handover while that still exists.
  AttachedHandover(LogView& view, LineHandover& handover) : view_(view) {
    view_.AttachHandover(&handover);
  }
  ~AttachedHandover() { view_.AttachHandover(nullptr); }

 private:
  LogView& view_;
};

class LogViewTest : public ::testing::Test {
 protected:
  LogViewTest() {
    // The fixed size keeps a page far shorter than the 1000 lines of the scrolling test, yet tall
    // enough for the few lines the mouse tests click on.
    view_.resize(480, 320);
    view_.show();
  }

  // Viewport points of the text's character grid, found from the caret at the start of the text.
  struct Grid {
    QPointF origin;  // top left of the first character
    // The width of an M serves for each column, which holds because the view's font is expected to
    // have a fixed pitch.
    qreal advance = 0;
    int line_height = 0;

    // The extra pixel keeps rounding from landing left of the boundary; half a line height down is
    // the middle of the line.
    QPoint Boundary(int line, int column) const {  // just right of the boundary before column
      return QPointF(origin.x() + column * advance + 1, origin.y() + (line + 0.5) * line_height)
          .toPoint();
    }
    QPoint Centre(int line, int column) const {
      return QPointF(origin.x() + (column + 0.5) * advance, origin.y() + (line + 0.5) * line_height)
          .toPoint();
    }
  };

  // Moves the caret to the start of the text, which also drops a selection and scrolls to the top.
  // The points stay valid only as long as the view is not scrolled afterwards.
  Grid TextGrid() {
    Press(view_, {{Qt::Key_Home, kCtrl}});
    // The caret rectangle is given in the view's coordinates, while mouse events go to the
    // viewport, so the viewport's offset is taken off.
    const QRect caret =
        view_.inputMethodQuery(Qt::ImCursorRectangle).toRect().translated(-view_.viewport()->pos());
    return {caret.topLeft(), QFontMetricsF(view_.font()).horizontalAdvance(QLatin1Char('M')),
            caret.height()};
  }

  LogView view_;
};

TEST_F(LogViewTest, AppendsFollowTheLogRule) {
  view_.Clear();
  view_.AppendLine("time,version,count,peer");
  EXPECT_EQ(view_.WholeText(), "time,version,count,peer\r\n");
  // The empty line behind the final break is not counted here, unlike in LogText::LineCount.
  EXPECT_EQ(view_.LineCount(), 1U);
  view_.AppendLine("L");
  EXPECT_EQ(view_.WholeText(), "time,version,count,peer\r\nL\r\n");
  EXPECT_EQ(view_.LineCount(), 2U);
}

TEST_F(LogViewTest, LinesArrivingAfterTypedTextKeepItAndEndWithoutABreak) {
  view_.AppendLine("H");
  QTest::keyClicks(&view_, "abc");
  view_.AppendLine("L");
  view_.AppendLine("M");
  EXPECT_EQ(view_.WholeText(), "H\r\nabc\r\nL\r\nM");
  // The caret is at the end after an append, so Return puts a break behind M. The text then ends
  // with a break again, and N gets its own break after it.
  Press(view_, {{Qt::Key_Return, kNone}});
  view_.AppendLine("N");
  EXPECT_EQ(view_.WholeText(), "H\r\nabc\r\nL\r\nM\r\nN\r\n");
  EXPECT_EQ(view_.LineCount(), 5U);
}

// Keys pressed after "one\r\ntwo\r\n" was appended (caret at the end), then text typed.
struct EditCase {
  const char* name;
  std::vector<Key> keys;
  const char* typed;
  const char* expected;
};

TEST_F(LogViewTest, KeyboardEditing) {
  // Each case starts with the caret on the empty line behind "two". Page Up therefore reaches the
  // very start, as both lines fit on one page. Three presses of Ctrl+Left cross the final break,
  // the word "two" and the break before it. For Down, column 2 of "one" becomes column 2 of "two",
  // hence "tw!o".
  const EditCase cases[] = {
      {"Backspace removes the final break", {{Qt::Key_Backspace, kNone}}, "", "one\r\ntwo"},
      {"Ctrl+Home, then typing", {{Qt::Key_Home, kCtrl}}, "X", "Xone\r\ntwo\r\n"},
      {"Enter splits a line",
       {{Qt::Key_Home, kCtrl}, {Qt::Key_Right, kNone}, {Qt::Key_Return, kNone}},
       "",
       "o\r\nne\r\ntwo\r\n"},
      {"Delete at a line's end joins the next line",
       {{Qt::Key_Home, kCtrl}, {Qt::Key_End, kNone}, {Qt::Key_Delete, kNone}},
       "",
       "onetwo\r\n"},
      {"Shift+Right selects and typing replaces the selection",
       {{Qt::Key_Home, kCtrl}, {Qt::Key_Right, kShift}, {Qt::Key_Right, kShift}},
       "ZZ",
       "ZZe\r\ntwo\r\n"},
      {"Down keeps the column",
       {{Qt::Key_Home, kCtrl},
        {Qt::Key_Right, kNone},
        {Qt::Key_Right, kNone},
        {Qt::Key_Down, kNone}},
       "!",
       "one\r\ntw!o\r\n"},
      {"Cut a line and paste it at the end",
       {{Qt::Key_Home, kCtrl},
        {Qt::Key_End, kShift},
        {Qt::Key_X, kCtrl},
        {Qt::Key_End, kCtrl},
        {Qt::Key_V, kCtrl}},
       "",
       "\r\ntwo\r\none"},
      {"Ctrl+Shift+End selects to the end, Delete removes it",
       {{Qt::Key_Home, kCtrl},
        {Qt::Key_Down, kNone},
        {Qt::Key_End, kCtrl | kShift},
        {Qt::Key_Delete, kNone}},
       "",
       "one\r\n"},
      {"PgUp goes up a page", {{Qt::Key_PageUp, kNone}}, "^", "^one\r\ntwo\r\n"},
      {"Left ends a selection at its start",
       {{Qt::Key_A, kCtrl}, {Qt::Key_Left, kNone}},
       "<",
       "<one\r\ntwo\r\n"},
      {"Ctrl+Backspace removes a word",
       {{Qt::Key_Backspace, kNone}, {Qt::Key_Backspace, kCtrl}},
       "",
       "one\r\n"},
      {"Ctrl+Left steps back over a word and the break before it",
       {{Qt::Key_Left, kCtrl}, {Qt::Key_Left, kCtrl}, {Qt::Key_Left, kCtrl}},
       "|",
       "one|\r\ntwo\r\n"},
  };
  for (const EditCase& c : cases) {
    // Clearing and appending anew also resets the caret and the selection, so the cases can share
    // one view.
    view_.Clear();
    view_.AppendLine("one");
    view_.AppendLine("two");
    for (const auto& [key, modifiers] : c.keys) {
      QTest::keyClick(&view_, key, modifiers);
    }
    QTest::keyClicks(&view_, c.typed);
    EXPECT_EQ(view_.WholeText(), c.expected) << c.name;
  }
}

// Text comes in by four routes: appended UTF-8, an appended byte that is no UTF-8 and becomes
// U+FFFD, a key event carrying its text, and a string committed by an input method.
TEST_F(LogViewTest, TypedAndPastedTextBeyondAsciiStaysWhole) {
  view_.AppendLine(
      "Zeit,Gr\xC3\xB6\xC3\x9F"
      "e");
  view_.AppendLine("bad \xFF byte");
  QTest::sendKeyEvent(QTest::Click, &view_, Qt::Key_Eacute, QStringLiteral("\u00E9"), kNone);
  QInputMethodEvent composed;
  composed.setCommitString(QStringLiteral("\u20AC"));
  QCoreApplication::sendEvent(&view_, &composed);
  // The euro sign is three bytes in UTF-8; a step of one byte would make the x split it.
  Press(view_, {{Qt::Key_Left, kNone}});  // steps over the whole euro sign
  QTest::keyClicks(&view_, "x");
  EXPECT_EQ(view_.WholeText(),
            QStringLiteral("Zeit,Gr\u00F6\u00DFe\r\nbad \uFFFD byte\r\n\u00E9x\u20AC"));
}

// Valid lines must be stored unchanged, malformed ones in some other form that is valid. The
// malformed cases are a stray byte, a cut-off sequence, an encoded surrogate, an over-long form
// and a value beyond the Unicode range.
TEST_F(LogViewTest, StoresValidUtf8ByteForByteAndMalformedInputAsValidUtf8) {
  struct Case {
    const char* line;
    bool valid;
  };
  const Case cases[] = {
      {"plain ascii", true},
      {"Gr\xC3\xB6\xC3\x9F"
       "e \xE2\x82\xAC \xF0\x9F\x98\x80",
       true},  // 2, 3 and 4 bytes
      {"stray \xFF", false},
      {"cut off \xE2\x82", false},
      {"surrogate \xED\xA0\x80", false},
      {"over-long \xC0\xAF", false},
      {"beyond U+10FFFF \xF4\x90\x80\x80", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    view_.Clear();
    view_.AppendLine(c.line);
    const std::string stored = view_.WholeUtf8();
    EXPECT_TRUE(QByteArrayView(stored).isValidUtf8());
    // The comparison must come out as c.valid says: a malformed line stored unchanged fails just
    // like a valid line that was altered.
    EXPECT_EQ(stored == std::string(c.line) + "\r\n", c.valid);
    EXPECT_EQ(QString::fromUtf8(stored), view_.WholeText());
  }
}

TEST_F(LogViewTest, PendingLinesCountAsAppendedWithoutEventProcessing) {
  LineHandover handover;
  AttachedHandover attached(view_, handover);
  view_.AppendLine("line 0");
  std::thread producer([&] {
    for (int i = 1; i < 1000; ++i) {
      handover.Push("line " + std::to_string(i));
    }
  });
  // Nothing takes lines before the join, so the handover's default capacity has to hold all 999
  // pushed lines; on a full queue the producer would block and the join would never return.
  producer.join();
  EXPECT_EQ(view_.LineCount(), 1000U);
  EXPECT_EQ(view_.WholeText(), NumberedLines(1000, "\r\n"));
}

TEST_F(LogViewTest, TheStopLoopServesAProducerBlockedOnAFullQueue) {
  // 10000 lines through room for 64: the producer soon blocks and can go on only when the loop
  // below takes lines.
  LineHandover handover(64);
  AttachedHandover attached(view_, handover);
  std::atomic<bool> ended = false;
  std::thread producer([&] {
    for (int i = 0; i < 10000; ++i) {
      handover.Push("line " + std::to_string(i));
    }
    // Set before Notify, because the woken consumer checks this flag; the other way round it could
    // find it still false and go back to sleep with nobody left to wake it.
    ended = true;
    handover.Notify();
  });
  // Flush first, then wait: the wait returns at once while lines are pending, and otherwise sleeps
  // until a push or the end.
  while (!ended) {
    view_.FlushPending();
    handover.WaitForLinesOr([&] { return ended.load(); });
  }
  // Needed after the loop: lines pushed after the last flush may still be queued when ended turns
  // true and the loop stops.
  view_.FlushPending();
  producer.join();
  EXPECT_EQ(view_.WholeText(), NumberedLines(10000, "\r\n"));
}

TEST_F(LogViewTest, TheEventLoopTakesPushedLines) {
  LineHandover handover;
  AttachedHandover attached(view_, handover);
  handover.Push("a");
  handover.Push("b");
  // The pushes made the view ask for an event; processing it must empty the handover.
  QCoreApplication::processEvents();
  EXPECT_FALSE(handover.HasPending());

  handover.Push("c");
  // No event processing here, so that painting alone has to fetch line c.
  view_.grab();  // painting takes pending lines first
  EXPECT_FALSE(handover.HasPending());
  EXPECT_EQ(view_.WholeText(), "a\r\nb\r\nc\r\n");
}

TEST_F(LogViewTest, AFloodTakenInSlicesIsWholeAndInOrderAtTheNextRead) {
  LineHandover handover;
  AttachedHandover attached(view_, handover);
  // Pushed from the thread that also takes the lines, so the default capacity has to hold the
  // whole flood; a blocking Push would never be released.
  for (int i = 0; i < 30000; ++i) {
    handover.Push("line " + std::to_string(i));
  }
  QCoreApplication::processEvents();  // appends a slice, leaves the rest for later
  handover.Push("line 30000");
  EXPECT_EQ(view_.WholeText(), NumberedLines(30001, "\r\n"));

  for (int i = 0; i < 30000; ++i) {
    handover.Push("line " + std::to_string(i));
  }
  QCoreApplication::processEvents();
  view_.Clear();  // drops the lines between slices too
  // Work still scheduled from the flood runs now and must find nothing to append.
  QCoreApplication::processEvents();
  EXPECT_EQ(view_.WholeText(), "");
}

TEST_F(LogViewTest, ClearDropsEverythingIncludingPendingLines) {
  LineHandover handover;
  AttachedHandover attached(view_, handover);
  view_.AppendLine("a");
  handover.Push("b");
  handover.Push("c");
  view_.Clear();
  EXPECT_EQ(view_.WholeText(), "");
  // The view reports 0 lines when empty, where LogText::LineCount gives 1.
  EXPECT_EQ(view_.LineCount(), 0U);
  // The event asked for by the pushes may still be waiting; handling it after Clear must not bring
  // b or c back.
  QCoreApplication::processEvents();
  EXPECT_EQ(view_.WholeText(), "");
  view_.AppendLine("time,version,count,peer");
  EXPECT_EQ(view_.WholeText(), "time,version,count,peer\r\n");
}

TEST_F(LogViewTest, AnAppendDropsTheSelectionAndLeavesTheCaretAtTheEnd) {
  view_.AppendLine("a");
  Press(view_, {{Qt::Key_A, kCtrl}});
  EXPECT_EQ(view_.SelectedText(), "a\r\n");
  view_.AppendLine("b");
  EXPECT_EQ(view_.SelectedText(), "");
  // With the selection still in place the x would have replaced "a"; with the caret elsewhere it
  // would not follow the last break.
  QTest::keyClicks(&view_, "x");
  EXPECT_EQ(view_.WholeText(), "a\r\nb\r\nx");
}

TEST_F(LogViewTest, SelectAllAndCopyPutTheWholeTextOnTheClipboard) {
  view_.AppendLine("one");
  view_.AppendLine("two");
  Press(view_, {{Qt::Key_A, kCtrl}, {Qt::Key_C, kCtrl}});
  // The clipboard text has plain LF breaks, whereas WholeText and SelectedText give CR LF.
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "one\ntwo\n");
  EXPECT_EQ(view_.WholeText(), "one\r\ntwo\r\n");
}

// Uses a window of its own instead of the fixture, as Tab needs a second widget to go to. Adding
// the widgets to the layout makes them children of the window, which deletes them.
TEST(LogViewFocusTest, TabMovesTheFocusOnAndIsNotInserted) {
  QWidget window;
  auto* layout = new QVBoxLayout(&window);
  auto* view = new LogView;
  auto* next = new QLineEdit;
  layout->addWidget(view);
  layout->addWidget(next);
  window.show();
  QApplication::setActiveWindow(&window);
  // hasFocus is true only in the active window, so the checks below mean nothing until activation
  // has happened.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  view->setFocus();
  view->AppendLine("a");
  QTest::keyClick(view, Qt::Key_Tab);
  EXPECT_TRUE(next->hasFocus());
  // Shift+Tab reaches widgets as Key_Backtab; it must lead back from the line edit to the view.
  QTest::keyClick(next, Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_TRUE(view->hasFocus());
  EXPECT_EQ(view->WholeText(), "a\r\n");
}

TEST_F(LogViewTest, MouseClicksDragsAndDoubleClicks) {
  view_.AppendLine("first line");
  view_.AppendLine("14.06.2024 10:15:30,10.0.0.1:1234,5000");
  QWidget* viewport = view_.viewport();
  const Grid grid = TextGrid();

  // Column 24 lies inside the address, which covers columns 20 to 32; the double click selects it
  // with its port, up to the commas on both sides.
  QTest::mouseDClick(viewport, Qt::LeftButton, {}, grid.Centre(1, 24));
  EXPECT_EQ(view_.SelectedText(), "10.0.0.1:1234");

  // A plain click drops the word selection, so the X is inserted between "fir" and "st" and
  // replaces nothing.
  QTest::mouseClick(viewport, Qt::LeftButton, {}, grid.Boundary(0, 3));
  QTest::keyClicks(&view_, "X");
  EXPECT_EQ(view_.WholeText().left(11), "firXst line");

  QTest::mousePress(viewport, Qt::LeftButton, {}, grid.Boundary(0, 0));
  QTest::mouseMove(viewport, grid.Boundary(1, 2));
  QTest::mouseRelease(viewport, Qt::LeftButton, {}, grid.Boundary(1, 2));
  EXPECT_EQ(view_.SelectedText(), "firXst line\r\n14");

  // Shift keeps the start of the earlier drag and moves just the other end, from column 2 to
  // column 5, which adds ".06".
  QTest::mouseClick(viewport, Qt::LeftButton, Qt::ShiftModifier, grid.Boundary(1, 5));
  EXPECT_EQ(view_.SelectedText(), "firXst line\r\n14.06");
}

TEST_F(LogViewTest, ContextMenuOffersTheEditCommands) {
  view_.AppendLine("one");
  QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(10, 10),
                          view_.viewport()->mapToGlobal(QPoint(10, 10)));
  QCoreApplication::sendEvent(view_.viewport(), &event);
  // Sending the event returns with the menu still open, so it can be found as a child of the view
  // and inspected.
  auto* menu = view_.findChild<QMenu*>();
  ASSERT_NE(menu, nullptr);
  QStringList texts;
  for (QAction* action : menu->actions()) {
    if (!action->isSeparator()) {
      // An action's text may carry its shortcut behind a tab; only the part before it is compared.
      // The & marks the access key.
      texts << action->text().section(QLatin1Char('\t'), 0, 0);
    }
  }
  EXPECT_EQ(texts, QStringList({"Cu&t", "&Copy", "&Paste", "&Delete", "Select &All"}));
  // Select All is the last action; triggering it shows that the entries are connected to the view
  // and not just listed.
  menu->actions().last()->trigger();
  EXPECT_EQ(view_.SelectedText(), "one\r\n");
  menu->close();
}

TEST_F(LogViewTest, AppendsScrollTheCaretIntoView) {
  for (int i = 0; i < 1000; ++i) {
    view_.AppendLine("line " + std::to_string(i));
  }
  QScrollBar* vertical = view_.verticalScrollBar();
  EXPECT_GT(vertical->maximum(), 900);
  // Each append moves the caret to the end and scrolls to it, so the bar must stand at its
  // maximum.
  EXPECT_EQ(vertical->value(), vertical->maximum());
  Press(view_, {{Qt::Key_Home, kCtrl}});
  EXPECT_EQ(vertical->value(), 0);

  QScrollBar* horizontal = view_.horizontalScrollBar();
  // The caret was at the top after Ctrl+Home; appending takes it to the end again.
  view_.AppendLine(std::string(400, 'w'));
  EXPECT_GT(horizontal->maximum(), 0);
  EXPECT_EQ(horizontal->value(), 0);  // the caret starts the empty last line
  // Typed text without a break changes where the next append leaves the caret: behind the 400th w
  // instead of on an empty line, so this time the view has to scroll sideways too.
  QTest::keyClicks(&view_, "abc");
  view_.AppendLine(std::string(400, 'w'));  // the caret ends this line
  EXPECT_EQ(horizontal->value(), horizontal->maximum());
  EXPECT_EQ(vertical->value(), vertical->maximum());
}

}  // namespace
