/*
 * Keeps text as an index of small references into append-only byte blocks. AppendLine() and
 * Insert() copy new bytes in through Store(), and an edited line is stored afresh while its old
 * bytes stay behind as dead. Each edit therefore has to keep live_bytes_ and dead_bytes_ in step
 * with the index, because CompactIfWasteful() decides by them when to rebuild the blocks. The free
 * functions at the end work on one line's bytes and share no state with the class.
 */
#include "log/log_text.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>

namespace {

constexpr std::string_view kLineBreakChars = "\r\n";

// Splits text at "\r\n", "\n" and "\r"; always at least one piece.
std::vector<std::string_view> SplitAtBreaks(std::string_view text) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  for (std::size_t i = text.find_first_of(kLineBreakChars); i != std::string_view::npos;
       i = text.find_first_of(kLineBreakChars, start)) {
    pieces.push_back(text.substr(start, i - start));
    // Skips a CR LF pair as one break. In "a\r\n\nb" the breaks at 1 and 3 give the pieces "a", ""
    // and "b".
    start = (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ? i + 2 : i + 1;
  }
  pieces.push_back(text.substr(start));
  return pieces;
}

bool HasLineBreak(std::string_view text) {
  // One pass; find_first_of would search the two-character set once per byte.
  return std::any_of(text.begin(), text.end(), [](char c) { return c == '\r' || c == '\n'; });
}

std::string Concat(std::string_view a, std::string_view b, std::string_view c = {}) {
  std::string joined;
  joined.reserve(a.size() + b.size() + c.size());
  joined.append(a).append(b).append(c);
  return joined;
}

bool IsContinuationByte(char c) {
  // UTF-8 continuation bytes have the top bits 10, so masking with 0xC0 leaves 0x80.
  return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

enum class CharClass { kWord, kBlank, kSeparator };

CharClass ClassOf(char c) {
  if (c == ' ' || c == '\t') {
    return CharClass::kBlank;
  }
  if (c == ',' || c == ';') {
    return CharClass::kSeparator;
  }
  return CharClass::kWord;  // every byte of a multi-byte character lands here
}

}  // namespace

LogText::LogText() = default;

void LogText::Clear() {
  // The new index holds one empty line, as the text is never without a line.
  LineIndex(1).swap(lines_);  // gives back the index of a large log too
  blocks_.clear();
  live_bytes_ = 0;
  dead_bytes_ = 0;
}

TextPosition LogText::AppendLine(std::string_view line) {
  if (HasLineBreak(line)) {
    // Text with breaks of its own takes the slower path through Insert(), with the extra break on
    // the same side as in the common case below.
    return Insert(End(), lines_.back().length == 0 ? Concat(line, "\r\n") : Concat("\r\n", line));
  }
  // The common case, kept cheap: no splitting, no copy besides the one into the blocks.
  const LineRef stored = Store(line);
  live_bytes_ += line.size();
  // An empty last line is the open place behind a break: the new line fills it and a fresh empty
  // line follows. Otherwise the last line has text, and the new one goes behind it.
  if (lines_.back().length == 0) {
    lines_.back() = stored;
    lines_.push_back(LineRef{});
    return End();
  }
  lines_.push_back(stored);
  return End();
}

TextPosition LogText::Insert(TextPosition at, std::string_view text) {
  CheckPosition(at);
  const std::vector<std::string_view> pieces = SplitAtBreaks(text);
  const std::string_view current = Line(at.line);
  const std::string head(current.substr(0, at.column));
  const std::string tail(current.substr(at.column));
  // Without a break, only the one line changes and the index keeps its size.
  if (pieces.size() == 1) {
    ReplaceLine(at.line, Concat(head, pieces.front(), tail));
    CompactIfWasteful();
    return {at.line, at.column + pieces.front().size()};
  }
  std::vector<LineRef> added;
  added.reserve(pieces.size() - 1);
  // Only the middle pieces are stored here; the first joins head and the last joins tail.
  // Inserting "x\ny" at column 2 of "abcd" gives "abx" and "ycd", and returns column 1 of the
  // second line.
  for (std::size_t i = 1; i + 1 < pieces.size(); ++i) {
    added.push_back(Store(pieces[i]));
    live_bytes_ += pieces[i].size();
  }
  const std::string last = Concat(pieces.back(), tail);
  added.push_back(Store(last));
  live_bytes_ += last.size();
  ReplaceLine(at.line, Concat(head, pieces.front()));
  lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(at.line + 1), added.begin(),
                added.end());
  CompactIfWasteful();
  return {at.line + pieces.size() - 1, pieces.back().size()};
}

void LogText::Remove(TextPosition from, TextPosition to) {
  CheckPosition(from);
  CheckPosition(to);
  if (to < from) {
    std::swap(from, to);
  }
  if (from == to) {
    return;
  }
  // Joined into a string of its own before the index entries of the lines it comes from are
  // erased.
  const std::string joined =
      Concat(Line(from.line).substr(0, from.column), Line(to.line).substr(to.column));
  // Starts behind from.line, whose old bytes ReplaceLine() counts as dead further down; counting
  // them here too would count them twice.
  for (std::size_t i = from.line + 1; i <= to.line; ++i) {
    live_bytes_ -= lines_[i].length;
    dead_bytes_ += lines_[i].length;
  }
  lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(from.line + 1),
               lines_.begin() + static_cast<std::ptrdiff_t>(to.line + 1));
  ReplaceLine(from.line, joined);
  CompactIfWasteful();
}

std::string LogText::Text(TextPosition from, TextPosition to, std::string_view line_break) const {
  CheckPosition(from);
  CheckPosition(to);
  if (to < from) {
    std::swap(from, to);
  }
  if (from.line == to.line) {
    return std::string(Line(from.line).substr(from.column, to.column - from.column));
  }
  std::string text(Line(from.line).substr(from.column));
  for (std::size_t i = from.line + 1; i < to.line; ++i) {
    text.append(line_break).append(Line(i));
  }
  text.append(line_break).append(Line(to.line).substr(0, to.column));
  return text;
}

std::string LogText::WholeText() const {
  std::string text;
  // The exact size: all line bytes plus two for each break, of which there is one fewer than there
  // are lines.
  text.reserve(live_bytes_ + 2 * (lines_.size() - 1));
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    if (i > 0) {
      text.append("\r\n");
    }
    text.append(Line(i));
  }
  return text;
}

void LogText::ForEachPiece(std::size_t block_bytes,
                           const std::function<void(std::string_view piece)>& take) const {
  std::string piece;
  piece.reserve(block_bytes);
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    if (i > 0) {
      piece.append("\r\n");
    }
    // Tested after the break and before the next line, so a piece handed over here ends with CR
    // LF. Lines are not split, so a piece can pass block_bytes by nearly a whole line and its
    // break.
    if (piece.size() >= block_bytes) {
      take(piece);
      piece.clear();
    }
    piece.append(Line(i));
  }
  if (!piece.empty()) {
    take(piece);
  }
}

std::string_view LogText::Line(std::size_t index) const {
  const LineRef& ref = lines_.at(index);
  // Empty lines own no bytes, and their block number 0 may not exist, so blocks_ must not be
  // looked up for them.
  if (ref.length == 0) {
    return {};
  }
  return {blocks_[ref.block].bytes.get() + ref.offset, ref.length};
}

TextPosition LogText::End() const {
  return {lines_.size() - 1, lines_.back().length};
}

void LogText::CheckPosition(TextPosition position) const {
  // A column equal to the length is valid: it is the place behind the last byte.
  if (position.line >= lines_.size() || position.column > lines_[position.line].length) {
    throw std::out_of_range("position outside the log text");
  }
}

LogText::LineRef LogText::Store(std::string_view bytes) {
  return StoreIn(blocks_, bytes);
}

LogText::LineRef LogText::StoreIn(std::vector<Block>& blocks, std::string_view bytes) {
  if (bytes.empty()) {
    return {};
  }
  // LineRef keeps the length in 32 bits; a longer line would be cut short without notice.
  if (bytes.size() > std::numeric_limits<std::uint32_t>::max()) {
    throw std::length_error("log line too long");
  }
  // A line lies within one block, so that Line() can return a single view. Space left at the end
  // of the previous block stays unused and counts as neither live nor dead.
  if (blocks.empty() || blocks.back().size - blocks.back().used < bytes.size()) {
    // Rounds up to whole units of kBlockSize: a line of kBlockSize + 1 bytes gets a block of twice
    // kBlockSize.
    const std::size_t size = (bytes.size() + kBlockSize - 1) / kBlockSize * kBlockSize;
    blocks.push_back(Block{posix::AllocateHugePageBlock(size), size, 0});
  }
  Block& block = blocks.back();
  std::memcpy(block.bytes.get() + block.used, bytes.data(), bytes.size());
  const LineRef ref{static_cast<std::uint32_t>(blocks.size() - 1),
                    static_cast<std::uint32_t>(block.used),
                    static_cast<std::uint32_t>(bytes.size())};
  block.used += bytes.size();
  return ref;
}

void LogText::ReplaceLine(std::size_t index, std::string_view bytes) {
  // Stored first: if this throws, the old entry and both counters are still as they were.
  const LineRef stored = Store(bytes);
  live_bytes_ = live_bytes_ - lines_[index].length + bytes.size();
  dead_bytes_ += lines_[index].length;
  lines_[index] = stored;
}

void LogText::CompactIfWasteful() {
  // Both limits must be passed: with half a block dead nothing happens, however little is alive,
  // and three blocks dead beside two alive are compacted. Copying at most as much as is being
  // reclaimed keeps the cost of edits in proportion.
  if (dead_bytes_ <= kBlockSize || dead_bytes_ <= live_bytes_) {
    return;
  }
  // Built apart and swapped in whole: running out of memory part-way leaves the text as it was,
  // only less compact, and the edit that led here has been made all the same.
  try {
    std::vector<Block> blocks;
    LineIndex lines;
    for (const LineRef& ref : lines_) {
      lines.push_back(
          ref.length == 0
              ? LineRef{}
              : StoreIn(blocks, {blocks_[ref.block].bytes.get() + ref.offset, ref.length}));
    }
    // After the swap the old blocks go with the local vector, so views obtained from Line() before
    // an edit must not be used after it.
    blocks_.swap(blocks);
    lines_.swap(lines);
    dead_bytes_ = 0;
  } catch (const std::bad_alloc&) {
    // Tried again after the next edit.
  }
}

std::size_t NextCharColumn(std::string_view line, std::size_t column) {
  if (column >= line.size()) {
    return line.size();
  }
  ++column;
  // Steps over the rest of a multi-byte character: from column 0 of a line starting with a
  // two-byte character the result is 2.
  while (column < line.size() && IsContinuationByte(line[column])) {
    ++column;
  }
  return column;
}

std::size_t PreviousCharColumn(std::string_view line, std::size_t column) {
  column = std::min(column, line.size());
  if (column == 0) {
    return 0;
  }
  --column;
  // Backs up to the character's first byte, so the caret does not land inside it.
  while (column > 0 && IsContinuationByte(line[column])) {
    --column;
  }
  return column;
}

std::pair<std::size_t, std::size_t> WordAt(std::string_view line, std::size_t column) {
  if (line.empty()) {
    return {0, 0};
  }
  // A column at or behind the end counts as the last character, so a caret at the line's end still
  // finds a run.
  column = std::min(column, line.size() - 1);
  const CharClass kind = ClassOf(line[column]);
  std::size_t begin = column;
  while (begin > 0 && ClassOf(line[begin - 1]) == kind) {
    --begin;
  }
  std::size_t end = column + 1;
  while (end < line.size() && ClassOf(line[end]) == kind) {
    ++end;
  }
  return {begin, end};
}

std::size_t NextWordStart(std::string_view line, std::size_t column) {
  // Leaves the current word, then the gap after it: in "ab, cd" column 0 moves to 2 and then to 4.
  // Blanks and separators count as one gap here, though WordAt() keeps them apart.
  while (column < line.size() && ClassOf(line[column]) == CharClass::kWord) {
    ++column;
  }
  while (column < line.size() && ClassOf(line[column]) != CharClass::kWord) {
    ++column;
  }
  return std::min(column, line.size());
}

std::size_t PreviousWordStart(std::string_view line, std::size_t column) {
  column = std::min(column, line.size());
  // The gap before the column goes first, then the word: in "ab, cd" column 4 moves back to 2 and
  // then to 0.
  while (column > 0 && ClassOf(line[column - 1]) != CharClass::kWord) {
    --column;
  }
  while (column > 0 && ClassOf(line[column - 1]) == CharClass::kWord) {
    --column;
  }
  return column;
}
