// Reading the log while it fills: following on and off, Find over a growing log, and the
// status line's counts.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "loopback.h"
#include "main/logview/find_dialog.h"
#include "main/logview/line_matcher.h"
#include "main/logview/log_view.h"
#include "main/window/capture_status_line.h"
#include "tests/support/export_datagrams.h"
#include "tests/support/sflow_datagram.h"
#include "tools/netflow_v5_writer.h"
#include "window_fixture.h"

namespace {

using WindowReadingTest = WindowTest;
using Bytes = std::vector<std::uint8_t>;

// Every copy sent while packet data is shown adds one line to the log, which the line counts in
// these tests rely on.
const Bytes kVersion5Count1 = {0, 5, 0, 1};
// Generous: a sanitizer build searches many times slower.
constexpr std::chrono::milliseconds kSearchLimit = 30s;

std::string Text(const QString& text) {
  return text.toStdString();
}

// Sends without waiting for the window; callers wait for the expected number of log lines
// themselves.
void SendMany(std::uint16_t port, int count) {
  const LoopbackSender sender;
  for (int i = 0; i < count; ++i) {
    sender.Send(port, kVersion5Count1);
  }
}

TEST_F(WindowReadingTest, NotFollowingKeepsViewCaretAndSelectionWhileLinesArrive) {
  TForm1& form = ShowWindow();
  const std::uint16_t port = StartOnFreePort();
  SendMany(port, 200);
  // 200 datagrams and the header line.
  ASSERT_TRUE(WaitForLogLines(201));
  QScrollBar* scroll = form.Memo1->verticalScrollBar();
  EXPECT_EQ(scroll->value(), scroll->maximum()) << "following, the view shows the end";

  form.FollowNewLines1->trigger();
  EXPECT_FALSE(form.Memo1->Following());
  // Scrolls away from the end and selects text near the top, so that any jump of view or selection
  // caused by new lines would show.
  scroll->setValue(10);
  form.Memo1->Select({12, 0}, {13, 5});
  const int maximum = scroll->maximum();
  SendMany(port, 200);
  ASSERT_TRUE(WaitForLogLines(401));
  EXPECT_EQ(scroll->value(), 10);
  // The unchanged position 10 proves something only if lines were really added to the view, which
  // the larger maximum confirms.
  EXPECT_GT(scroll->maximum(), maximum) << "the range grows below the view";
  EXPECT_EQ(form.Memo1->SelectionStart(), (TextPosition{12, 0}));
  EXPECT_EQ(form.Memo1->SelectionEnd(), (TextPosition{13, 5}));
  EXPECT_TRUE(form.FollowNewLines1->isChecked() == false) << "nothing checks it again";

  form.FollowNewLines1->trigger();  // checked again: to the end at once
  EXPECT_EQ(scroll->value(), scroll->maximum());
  EXPECT_FALSE(form.Memo1->HasSelection());
  SendMany(port, 5);
  // 401 lines from before plus 5; the view must keep up with new lines again, not just jump once.
  ASSERT_TRUE(WaitForLogLines(406));
  EXPECT_EQ(scroll->value(), scroll->maximum());
}

TEST(LineMatcher, PlainOrRegularWithOrWithoutCase) {
  // The search starts at byte offset from; first holds the expected begin and end, the end being
  // one past the match, or nothing where no match is expected.
  struct Case {
    LogQuery query;
    std::string line;
    std::size_t from;
    std::optional<std::pair<std::size_t, std::size_t>> first;
  };
  // In the first case "10.0" covers bytes 2 to 5, hence {2, 6}. Starting at 3 skips that match and
  // finds the second address at 11. An "ü" takes two bytes in UTF-8, so the second one in "grün
  // grün" is at 8 to 10 and not at 7 to 8.
  const Case cases[] = {
      {{.pattern = "10.0", .match_case = true}, "a,10.0.0.1,10.0.0.2", 0, {{2, 6}}},
      {{.pattern = "10.0", .match_case = true}, "a,10.0.0.1,10.0.0.2", 3, {{11, 15}}},
      {{.pattern = "PEER"}, "time,version,count,peer", 0, {{19, 23}}},
      {{.pattern = "PEER", .match_case = true}, "time,version,count,peer", 0, std::nullopt},
      {{.pattern = "1.2"}, "1x2 1.2", 0, {{4, 7}}},  // plain: the dot is a dot
      {{.pattern = R"(\d+\.\d+)", .regular_expression = true}, "v=12.5", 0, {{2, 6}}},
      {{.pattern = "ü", .match_case = true}, "grün grün", 4, {{8, 10}}},  // bytes, not letters
      {{.pattern = "Ü"}, "grün", 0, {{2, 4}}},
  };
  for (const Case& c : cases) {
    const LineMatcher matcher(c.query);
    ASSERT_TRUE(matcher.Valid()) << Text(c.query.pattern);
    const std::optional<ByteRange> found = matcher.First(c.line, c.from);
    // Ends the test on a mismatch, so that c.first is read below only when it holds a value.
    ASSERT_EQ(found.has_value(), c.first.has_value()) << Text(c.query.pattern) << " " << c.line;
    if (found) {
      EXPECT_EQ(found->begin, c.first->first) << Text(c.query.pattern);
      EXPECT_EQ(found->end, c.first->second) << Text(c.query.pattern);
    }
  }
  const LineMatcher matcher({.pattern = "ab"});
  // The matches begin at 0, 3 and 6. A bound of 5 rules out the last and yields the one from 3 to
  // 5; a bound of 0 leaves none.
  EXPECT_EQ(matcher.Last("ab ab ab", 5)->begin, 3U);
  EXPECT_FALSE(matcher.Last("ab ab ab", 0));
  // An unclosed group is no regular expression; the matcher reports that through Valid().
  EXPECT_FALSE(LineMatcher({.pattern = "(", .regular_expression = true}).Valid());
  EXPECT_FALSE(LineMatcher({.pattern = ""}).Valid());
}

TEST_F(WindowReadingTest, FindSearchesTheWholeLogWhileItGrows) {
  TForm1& form = ShowWindow();
  LogView& log = *form.Memo1;
  // Fills the log directly, without a capture, so there is no header and the text "line N" stands
  // at line index N.
  for (int i = 0; i < 100000; ++i) {
    log.AppendLine("line " + std::to_string(i));
  }
  form.FollowNewLines1->trigger();  // reading, not following
  // Puts the caret at the very top, so the forward search has to cross the whole log.
  log.Select({0, 0}, {0, 0});
  FindDialog& find = *form.FindDialog1;
  form.Find1->trigger();
  EXPECT_TRUE(find.isVisible());
  // The pattern is in capitals and the log text is not, so a hit also shows that case is ignored
  // by default.
  find.PatternEdit()->setText(QStringLiteral("NEEDLE \\d+"));
  find.RegularExpressionBox()->setChecked(true);
  form.FindNext1->trigger();
  // The search must still be running here, or the line appended next would not test a log that
  // grows during a search.
  ASSERT_TRUE(find.Finder()->Running()) << "a log this long is searched in slices";
  log.AppendLine("the needle 42 arrived");  // while the search runs
  ASSERT_TRUE(WaitUntil([&] { return !find.Finder()->Running(); }, kSearchLimit));
  EXPECT_TRUE(find.StatusLabel()->text().isEmpty()) << Text(find.StatusLabel()->text());
  EXPECT_EQ(log.SelectionStart(), (TextPosition{100000, 4}));
  EXPECT_EQ(log.SelectionEnd(), (TextPosition{100000, 13}));

  // Backward from there, plain text, wrapping over the top to the end.
  find.RegularExpressionBox()->setChecked(false);
  find.PatternEdit()->setText(QStringLiteral("line 99999"));
  form.FindPrevious1->trigger();
  ASSERT_TRUE(WaitUntil([&] { return !find.Finder()->Running(); }, kSearchLimit));
  EXPECT_EQ(log.SelectionStart(), (TextPosition{99999, 0}));
  form.FindNext1->trigger();  // the one match again, after wrapping round
  ASSERT_TRUE(WaitUntil([&] { return !find.Finder()->Running(); }, kSearchLimit));
  EXPECT_EQ(log.SelectionStart(), (TextPosition{99999, 0}));

  find.PatternEdit()->setText(QStringLiteral("nowhere"));
  form.FindNext1->trigger();
  ASSERT_TRUE(WaitUntil([&] { return !find.Finder()->Running(); }, kSearchLimit));
  EXPECT_EQ(Text(find.StatusLabel()->text()), "Not found.");
  // A failed search must leave the last hit selected, so the reader keeps the place.
  EXPECT_EQ(log.SelectionStart(), (TextPosition{99999, 0})) << "the selection stays";
}

TEST_F(WindowReadingTest, TheStatusLineCountsWhatTheCaptureReceivedAndWhatFlowsCannotShow) {
  TForm1& form = ShowWindow();
  std::uint16_t port = StartOnFreePort();
  SendMany(port, 3);
  // The header and 3 report lines; the status text counts only the 3 reports as lines.
  ASSERT_TRUE(WaitForLogLines(4));
  // Called before each look at the text, so that it reflects the counts at this moment.
  form.StatusLine1->Refresh();
  EXPECT_EQ(Text(form.StatusLine1->text()), "3 datagrams, 3 lines, 0 kernel drops, 0 too long");
  form.Button1->click();

  // Set while no capture runs; the next one then shows flow data.
  form.CheckBox2->setChecked(true);
  port = StartOnFreePort();
  const LoopbackSender sender;
  // Two zero-filled records are enough, as only the number of lines matters: one per flow record.
  const nf5::FlowRecord records[2] = {};
  sender.Send(port, nf5::EncodeDatagram({}, records));
  sender.Send(port, test_support::EncodeV9({.count = 3}));
  sender.Send(port, test_support::EncodeIpfix({}));
  sender.Send(port, test_support::SflowDatagram::V4Agent({192, 0, 2, 9}).CounterSample().Build());
  ASSERT_TRUE(WaitForLogLines(3));
  // The other three datagrams add no line, so the log cannot tell when they have arrived. The test
  // polls the server's count instead: 1 shown + 3 not shown = 4.
  ASSERT_TRUE(WaitUntil([&] { return form.UDPServer->Counts().datagrams == 4; }));
  form.StatusLine1->Refresh();
  EXPECT_EQ(Text(form.StatusLine1->text()),
            "4 datagrams, 2 lines, 0 kernel drops, 0 too long; 3 datagrams of other versions "
            "(v9/IPFIX/sFlow) are not shown in the flow view");
  form.Button1->click();
  form.StatusLine1->Refresh();
  // Compares only the beginning, the counts that must outlive the stopped capture.
  EXPECT_TRUE(form.StatusLine1->text().startsWith("4 datagrams, 2 lines")) << "kept after Stop";
}

}  // namespace
