#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "posix/huge_page_block.h"

// A place in the log's text: a line index and a byte offset into that line's UTF-8 bytes.
struct TextPosition {
  std::size_t line = 0;
  std::size_t column = 0;

  friend auto operator<=>(const TextPosition&, const TextPosition&) = default;
};

// The log's text as lines separated by line breaks; the text ends with a break exactly when its
// last line is empty, and an empty text is one empty line. Breaks are written out as CR LF.
//
// Built for logs of millions of lines: the bytes of all lines live in large shared blocks, so a
// line costs its own bytes plus an index entry (kLineIndexBytes). An edited line is written anew;
// the space it used is reclaimed once more of the blocks is dead than alive.
//
// Positions handed in must lie inside the text (std::out_of_range otherwise).
class LogText {
 public:
  // What a line costs in the log beyond its own bytes: its entry in the line index.
  static constexpr std::size_t kLineIndexBytes = 12;

  LogText();

  void Clear();

  // Adds a log line at the end. After an empty text or one that ends with a line break, adds the
  // line followed by a break; after text typed behind the last break, adds a break followed by
  // the line, so the text then ends without a break. Returns the end of the added text.
  TextPosition AppendLine(std::string_view line);

  // Inserts text in which "\r\n", "\n" and "\r" each stand for one line break. Returns the
  // position just behind the inserted text.
  TextPosition Insert(TextPosition at, std::string_view text);

  // Removes the text between two positions, in either order.
  void Remove(TextPosition from, TextPosition to);

  // The text between two positions (in either order), breaks written as line_break.
  std::string Text(TextPosition from, TextPosition to, std::string_view line_break = "\r\n") const;
  std::string WholeText() const;  // with CR LF breaks
  // The whole text with CR LF breaks, handed to take in pieces of about block_bytes that end at
  // a line break (or the text's end): a large log is saved without a second copy of it.
  void ForEachPiece(std::size_t block_bytes,
                    const std::function<void(std::string_view piece)>& take) const;

  std::size_t LineCount() const { return lines_.size(); }  // at least 1
  std::string_view Line(std::size_t index) const;
  bool IsEmpty() const { return lines_.size() == 1 && lines_.front().length == 0; }
  bool EndsWithLineBreak() const { return lines_.size() > 1 && lines_.back().length == 0; }
  TextPosition End() const;

 private:
  struct LineRef {
    std::uint32_t block = 0;
    std::uint32_t offset = 0;
    std::uint32_t length = 0;
  };
  static_assert(sizeof(LineRef) == kLineIndexBytes);
  struct Block {
    posix::HugePageBlock bytes;
    std::size_t size = 0;
    std::size_t used = 0;
  };

  // In chunks, never moved as a whole: a log of millions of lines grows without the pause of
  // copying its index to a new place.
  using LineIndex = std::deque<LineRef>;

  static constexpr std::size_t kBlockSize = posix::kHugePageBytes;

  void CheckPosition(TextPosition position) const;
  LineRef Store(std::string_view bytes);
  static LineRef StoreIn(std::vector<Block>& blocks, std::string_view bytes);
  void ReplaceLine(std::size_t index, std::string_view bytes);
  void CompactIfWasteful();

  LineIndex lines_{LineRef{}};
  std::vector<Block> blocks_;
  std::size_t live_bytes_ = 0;  // sum of all line lengths
  std::size_t dead_bytes_ = 0;  // block bytes no line refers to any more
};

// Caret movement within one line of UTF-8 bytes; columns are byte offsets on character
// boundaries.
std::size_t NextCharColumn(std::string_view line, std::size_t column);
std::size_t PreviousCharColumn(std::string_view line, std::size_t column);

// A word is a run of characters other than blanks and the log's field separators "," and ";".
// WordAt gives the bounds of the run (a word, or else the separators) that holds the character at
// column; on an empty line both bounds are 0.
std::pair<std::size_t, std::size_t> WordAt(std::string_view line, std::size_t column);
std::size_t NextWordStart(std::string_view line, std::size_t column);      // or the line's end
std::size_t PreviousWordStart(std::string_view line, std::size_t column);  // or 0
