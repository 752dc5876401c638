/*
 * Runs edits on LogText and compares the resulting text, positions and exceptions with values
 * worked out by hand or by a plain string model. Positions are a line and a byte column, both
 * counted from 0, and breaks read back as CR LF unless another one is requested. Most edits are
 * tables of cases, each run on a fresh LogText so that no case depends on an earlier one. A long
 * random run then mixes the edits, and the last tests cover stepping by character and by word, and
 * handing out the text in pieces.
 */
#include "log/log_text.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

// The steps are run on an empty LogText and its whole text is compared with expected; name labels
// a failure.
struct AppendCase {
  const char* name;
  std::function<void(LogText&)> steps;
  std::string_view expected;
};

// The rule: a line added to an empty text, or behind a break, gets a break after it; otherwise the
// break goes in front and none follows. So after H and a typed abc, L and M give "H", "abc", "L",
// "M" with no final break, and the text stays in that state until a break is inserted at its end.
TEST(LogTextTest, AppendLineFollowsTheLogRule) {
  const AppendCase cases[] = {
      {"first line into an empty log", [](LogText& t) { t.AppendLine("L"); }, "L\r\n"},
      {"header after a clear",
       [](LogText& t) {
         t.AppendLine("old");
         t.Clear();
         t.AppendLine("time,version,count,peer");
       },
       "time,version,count,peer\r\n"},
      {"lines one after another",
       [](LogText& t) {
         t.AppendLine("L");
         t.AppendLine("M");
       },
       "L\r\nM\r\n"},
      {"typed text behind the last break",
       [](LogText& t) {
         t.AppendLine("H");
         t.Insert(t.End(), "abc");
         t.AppendLine("L");
         t.AppendLine("M");
       },
       "H\r\nabc\r\nL\r\nM"},
      {"typed text into an empty log",
       [](LogText& t) {
         t.Insert(t.End(), "abc");
         t.AppendLine("L");
       },
       "abc\r\nL"},
      {"a break typed at the end restores the rule",
       [](LogText& t) {
         t.Insert(t.End(), "abc\r\n");
         t.AppendLine("L");
       },
       "abc\r\nL\r\n"},
      {"empty line", [](LogText& t) { t.AppendLine(""); }, "\r\n"},
      {"breaks inside a line become CR LF", [](LogText& t) { t.AppendLine("a\nb\rc"); },
       "a\r\nb\r\nc\r\n"},
  };
  for (const AppendCase& c : cases) {
    LogText text;
    c.steps(text);
    EXPECT_EQ(text.WholeText(), c.expected) << c.name;
  }
}

TEST(LogTextTest, AppendLineReturnsTheEndOfTheAddedText) {
  LogText text;
  EXPECT_EQ(text.AppendLine("first"), (TextPosition{1, 0}));
  text.Insert(text.End(), "abc");
  EXPECT_EQ(text.AppendLine("second"), (TextPosition{2, 6}));
  EXPECT_EQ(text.End(), (TextPosition{2, 6}));
  EXPECT_FALSE(text.EndsWithLineBreak());
}

// Besides the text, the position Insert returns is checked: it lies just behind the inserted text,
// not at the end of the whole text.
struct InsertCase {
  const char* name;
  TextPosition at;
  std::string_view inserted;
  std::string_view expected;
  TextPosition end;
};

TEST(LogTextTest, InsertTurnsEveryKindOfBreakIntoALineBreak) {
  // Start text: "ab\r\ncd"
  const InsertCase cases[] = {
      {"plain text mid-line", {0, 1}, "XY", "aXYb\r\ncd", {0, 3}},
      {"CR LF splits the line", {0, 1}, "\r\n", "a\r\nb\r\ncd", {1, 0}},
      {"LF alone", {1, 1}, "1\n2", "ab\r\nc1\r\n2d", {2, 1}},
      {"CR alone", {1, 2}, "\r", "ab\r\ncd\r\n", {2, 0}},
      {"CR CR LF is two breaks", {0, 0}, "x\r\r\ny", "x\r\n\r\nyab\r\ncd", {2, 1}},
      {"many lines", {0, 2}, "1\r\n2\r\n3\r\n", "ab1\r\n2\r\n3\r\n\r\ncd", {3, 0}},
      {"nothing", {1, 0}, "", "ab\r\ncd", {1, 0}},
  };
  for (const InsertCase& c : cases) {
    LogText text;
    text.Insert({}, "ab\r\ncd");
    EXPECT_EQ(text.Insert(c.at, c.inserted), c.end) << c.name;
    EXPECT_EQ(text.WholeText(), c.expected) << c.name;
  }
}

struct RemoveCase {
  const char* name;
  TextPosition from;
  TextPosition to;
  std::string_view expected;
};

TEST(LogTextTest, RemoveTakesOutTheRangeInEitherOrder) {
  // Start text: "one\r\ntwo\r\nthree\r\n"
  const RemoveCase cases[] = {
      {"inside a line", {1, 1}, {1, 2}, "one\r\nto\r\nthree\r\n"},
      {"a line break", {0, 3}, {1, 0}, "onetwo\r\nthree\r\n"},
      {"across lines", {0, 1}, {2, 2}, "oree\r\n"},
      {"reversed", {2, 2}, {0, 1}, "oree\r\n"},
      {"the final break", {2, 5}, {3, 0}, "one\r\ntwo\r\nthree"},
      {"everything", {0, 0}, {3, 0}, ""},
      {"empty range", {1, 1}, {1, 1}, "one\r\ntwo\r\nthree\r\n"},
  };
  for (const RemoveCase& c : cases) {
    LogText text;
    text.Insert({}, "one\r\ntwo\r\nthree\r\n");
    text.Remove(c.from, c.to);
    EXPECT_EQ(text.WholeText(), c.expected) << c.name;
  }
}

TEST(LogTextTest, TextBetweenPositionsUsesTheRequestedBreak) {
  LogText text;
  text.Insert({}, "one\r\ntwo\r\nthree");
  EXPECT_EQ(text.Text({0, 1}, {2, 2}), "ne\r\ntwo\r\nth");
  // The ends are given in reverse here, and the break passed in replaces CR LF in the result.
  EXPECT_EQ(text.Text({2, 2}, {0, 1}, "\n"), "ne\ntwo\nth");
  EXPECT_EQ(text.Text({1, 1}, {1, 3}), "wo");
  EXPECT_EQ(text.Text({1, 1}, {1, 1}), "");
}

TEST(LogTextTest, PositionsOutsideTheTextAreRefused) {
  LogText text;
  text.AppendLine("abc");
  EXPECT_THROW(text.Insert({0, 4}, "x"), std::out_of_range);
  EXPECT_THROW(text.Insert({2, 0}, "x"), std::out_of_range);
  EXPECT_THROW(text.Remove({0, 0}, {5, 0}), std::out_of_range);
  EXPECT_THROW(text.Text({0, 0}, {0, 9}), std::out_of_range);
  EXPECT_EQ(text.WholeText(), "abc\r\n");
}

TEST(LogTextTest, ClearLeavesAnEmptyText) {
  LogText text;
  text.AppendLine("a");
  text.AppendLine("b");
  text.Clear();
  EXPECT_TRUE(text.IsEmpty());
  // An empty text still has one line, the empty one that the caret can stand on.
  EXPECT_EQ(text.LineCount(), 1U);
  EXPECT_EQ(text.WholeText(), "");
  EXPECT_EQ(text.End(), (TextPosition{0, 0}));
}

TEST(LogTextTest, LinesLongerThanAStorageBlockStayWhole) {
  // 3 MiB in a single line; the short lines on either side show that storing it disturbs neither
  // neighbour.
  const std::string huge(3 << 20, 'x');
  LogText text;
  text.AppendLine("before");
  text.AppendLine(huge);
  text.AppendLine("after");
  EXPECT_EQ(text.Line(0), "before");
  EXPECT_EQ(text.Line(1), huge);
  EXPECT_EQ(text.Line(2), "after");
}

// Offset of a position in a CR LF text.
std::size_t OffsetOf(const std::string& whole, TextPosition position) {
  std::size_t offset = 0;
  for (std::size_t line = 0; line < position.line; ++line) {
    offset = whole.find("\r\n", offset) + 2;
  }
  return offset + position.column;
}

// Random edits against a plain string: enough of them that the dead bytes of rewritten lines
// pile up and the store compacts itself several times on the way.
TEST(LogTextTest, RandomEditsMatchAPlainStringModel) {
  // The fixed seed makes each run perform the same edits, so a failing step can be reproduced.
  std::mt19937 random(20240614);
  LogText text;
  std::string model;
  const auto random_position = [&](std::size_t line) {
    // The + 1 lets the column fall behind the last character too.
    return TextPosition{line, random() % (text.Line(line).size() + 1)};
  };
  for (int i = 0; i < 40; ++i) {
    const std::string line(400 + random() % 400, static_cast<char>('a' + i % 26));
    text.AppendLine(line);
    model += line + "\r\n";
  }
  for (int step = 0; step < 20000; ++step) {
    const TextPosition a = random_position(random() % text.LineCount());
    // Out of 40: 18 parts insert, 18 remove up to three bytes within a line, 2 remove up to a
    // position on the next line, and 2 append.
    const unsigned kind = random() % 40;
    if (kind < 18) {
      const std::string inserted = step % 7 == 0 ? "x\r\ny" : std::string(1 + random() % 3, 'k');
      // The model is edited first, but the position was drawn from the text while both were still
      // equal, so it fits both.
      model.insert(OffsetOf(model, a), inserted);
      text.Insert(a, inserted);
    } else if (kind < 38) {
      // Within a line, or now and then across one line break.
      const TextPosition b =
          kind < 36 ? TextPosition{a.line, std::min(a.column + 3, text.Line(a.line).size())}
                    : random_position(std::min(a.line + 1, text.LineCount() - 1));
      const std::size_t from = OffsetOf(model, std::min(a, b));
      model.erase(from, OffsetOf(model, std::max(a, b)) - from);
      // The ends are passed as b, a, so the range often arrives reversed; the model needs them
      // sorted. On the last line, b falls on that same line.
      text.Remove(b, a);
    } else {
      const std::string line = "appended " + std::to_string(step);
      // The append rule spelled out once more for the model, independent of LogText.
      model += (model.empty() || model.ends_with("\r\n") ? line + "\r\n" : "\r\n" + line);
      text.AppendLine(line);
    }
    // Building and comparing the whole text is costly, so it is done every 1000 steps; the message
    // narrows a fault down to the steps since the last check.
    if (step % 1000 == 0) {
      ASSERT_EQ(text.WholeText(), model) << "after step " << step;
    }
  }
  EXPECT_EQ(text.WholeText(), model);
}

TEST(LogTextTest, CharacterStepsFollowUtf8Boundaries) {
  const std::string_view line = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80z";  // a, é, €, 😀, z
  // The characters take 1, 2, 3, 4 and 1 bytes, so the boundaries are the running sums, and a step
  // of one byte would land inside a character.
  const std::vector<std::size_t> boundaries = {0, 1, 3, 6, 10, 11};
  for (std::size_t i = 0; i + 1 < boundaries.size(); ++i) {
    EXPECT_EQ(NextCharColumn(line, boundaries[i]), boundaries[i + 1]);
    EXPECT_EQ(PreviousCharColumn(line, boundaries[i + 1]), boundaries[i]);
  }
  // At either end of the line a step stays where it is, so a loop over columns needs its own end
  // condition.
  EXPECT_EQ(NextCharColumn(line, line.size()), line.size());
  EXPECT_EQ(PreviousCharColumn(line, 0), 0U);
}

// column is where WordAt is asked, word the part of the line it must return.
struct WordCase {
  std::size_t column;
  std::string_view word;
};

// Dots and colons belong to a word, so dates, times and addresses with their port stay whole.
// Blanks and commas form runs of their own: column 33 gives both commas of the empty field.
TEST(LogTextTest, WordsAreTheFieldsOfALogLine) {
  const std::string_view line = "14.06.2024 10:15:30,10.0.0.1:1234,,5000";
  const WordCase cases[] = {
      {0, "14.06.2024"},     {5, "14.06.2024"}, {10, " "},    {11, "10:15:30"}, {19, ","},
      {20, "10.0.0.1:1234"}, {33, ",,"},        {36, "5000"}, {39, "5000"},  // the end of the line
                                                                             // takes the last word
  };
  for (const WordCase& c : cases) {
    const auto [begin, end] = WordAt(line, c.column);
    EXPECT_EQ(line.substr(begin, end - begin), c.word) << "at column " << c.column;
  }
  EXPECT_EQ(WordAt("", 0), (std::pair<std::size_t, std::size_t>{0, 0}));
}

// From column 5 the step skips "start" and also the comma and blank behind it, to reach 12. With
// no further word the next start is the line's end, 15; going back from inside the first word
// gives 0.
TEST(LogTextTest, WordStepsJumpFromFieldToField) {
  const std::string_view line = "time,start, end";
  EXPECT_EQ(NextWordStart(line, 0), 5U);
  EXPECT_EQ(NextWordStart(line, 5), 12U);
  EXPECT_EQ(NextWordStart(line, 12), line.size());
  EXPECT_EQ(PreviousWordStart(line, line.size()), 12U);
  EXPECT_EQ(PreviousWordStart(line, 12), 5U);
  EXPECT_EQ(PreviousWordStart(line, 3), 0U);
}

}  // namespace

TEST(LogTextPiecesTest, PiecesMakeTheWholeTextAndEndAtLineBreaks) {
  LogText text;
  for (int i = 0; i < 50; ++i) {
    // The lengths run through 0, 3, 6 up to 18, so empty lines occur as well as lines longer than
    // the 16-byte block.
    text.AppendLine(std::string(static_cast<std::size_t>(i % 7) * 3, 'a' + (i % 26)));
  }
  text.Insert(text.End(), "typed");  // a text that does not end with a break
  for (const std::size_t block : {std::size_t{1}, std::size_t{16}, std::size_t{1000000}}) {
    std::string joined;
    std::size_t pieces = 0;
    text.ForEachPiece(block, [&](std::string_view piece) {
      ++pieces;
      joined.append(piece);
      // The last piece is exempt, since the text ends in "typed" without a break.
      if (joined.size() < text.WholeText().size()) {
        EXPECT_TRUE(piece.ends_with("\r\n")) << "block " << block;
      }
    });
    EXPECT_EQ(joined, text.WholeText()) << "block " << block;
    // The large block holds the whole text in one piece; the small ones must split it.
    EXPECT_EQ(pieces > 1, block < 100) << "block " << block;
  }
  std::size_t empty_pieces = 0;
  LogText().ForEachPiece(16, [&](std::string_view) { ++empty_pieces; });
  EXPECT_EQ(empty_pieces, 0U) << "an empty log gives an empty file";
}
