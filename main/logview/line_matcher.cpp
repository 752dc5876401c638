/*
 * Tells which bytes of one line match a query, by one of two routes that the constructor picks
 * once. A non-empty plain_ means a search in the bytes; otherwise expression_ runs on a UTF-16
 * copy of the line, and its match positions are turned back into byte offsets. Callers check
 * Valid() first, then ask for the first match from an offset on or the last one before it. Asking
 * changes nothing in the matcher.
 */
#include "main/logview/line_matcher.h"

#include <algorithm>

namespace {

char AsciiLower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool IsAscii(const QString& text) {
  return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
}

// Encodes the text in front of the position and counts: in "é=1" the "=" is at UTF-16 position 1
// but at byte 2.
std::size_t Utf8Length(const QString& text, qsizetype utf16_length) {
  return static_cast<std::size_t>(text.left(utf16_length).toUtf8().size());
}

}  // namespace

LineMatcher::LineMatcher(const LogQuery& query) {
  if (query.pattern.isEmpty()) {
    error_ = QStringLiteral("Nothing to find.");
    return;
  }
  // With case kept, "é" can be compared as bytes; with case ignored it needs Unicode folding,
  // which AsciiLower() cannot do.
  if (!query.regular_expression && (query.match_case || IsAscii(query.pattern))) {
    plain_ = query.pattern.toStdString();
    fold_ascii_case_ = !query.match_case;
    if (fold_ascii_case_) {
      std::transform(plain_.begin(), plain_.end(), plain_.begin(), AsciiLower);
    }
    return;
  }
  expression_ = QRegularExpression(
      query.regular_expression ? query.pattern : QRegularExpression::escape(query.pattern),
      query.match_case ? QRegularExpression::NoPatternOption
                       : QRegularExpression::CaseInsensitiveOption);
  if (!expression_.isValid()) {
    error_ = QStringLiteral("Not a regular expression: %1.").arg(expression_.errorString());
  }
}

template <typename Keep>
std::optional<ByteRange> LineMatcher::Scan(std::string_view line, Keep keep) const {
  const QString text = QString::fromUtf8(line.data(), static_cast<qsizetype>(line.size()));
  std::optional<ByteRange> kept;
  QRegularExpressionMatchIterator matches = expression_.globalMatch(text);
  while (matches.hasNext()) {
    const QRegularExpressionMatch match = matches.next();
    if (match.capturedLength() == 0) {
      continue;
    }
    const ByteRange range{Utf8Length(text, match.capturedStart()),
                          Utf8Length(text, match.capturedEnd())};
    // keep decides both what to store and whether to go on, so First() can stop early and Last()
    // can overwrite what it kept.
    if (!keep(range, kept)) {
      break;
    }
  }
  return kept;
}

std::optional<ByteRange> LineMatcher::PlainFirst(std::string_view line, std::size_t from) const {
  // An offset equal to the size is allowed and finds nothing; beyond it, the iterator arithmetic
  // below would leave the line.
  if (from > line.size()) {
    return std::nullopt;
  }
  std::size_t at = std::string_view::npos;
  if (!fold_ascii_case_) {
    at = line.find(plain_, from);
  } else {
    // ASCII letters of the pattern meet only ASCII bytes: UTF-8 sequences lie above 0x7F.
    const auto found =
        std::search(line.begin() + static_cast<std::ptrdiff_t>(from), line.end(), plain_.begin(),
                    plain_.end(), [](char a, char b) { return AsciiLower(a) == b; });
    if (found != line.end()) {
      at = static_cast<std::size_t>(found - line.begin());
    }
  }
  return at == std::string_view::npos ? std::nullopt
                                      : std::optional<ByteRange>({at, at + plain_.size()});
}

std::optional<ByteRange> LineMatcher::First(std::string_view line, std::size_t from) const {
  if (!plain_.empty()) {
    return PlainFirst(line, from);
  }
  return Scan(line, [from](const ByteRange& range, std::optional<ByteRange>& kept) {
    if (range.begin >= from) {
      kept = range;
      return false;  // the first one will do
    }
    return true;
  });
}

std::optional<ByteRange> LineMatcher::Last(std::string_view line, std::size_t before) const {
  if (before == 0) {
    return std::nullopt;
  }
  if (!plain_.empty()) {
    std::optional<ByteRange> last;
    // Moves on by one byte, not by the match's length, so overlapping matches count: "aa" in "aaa"
    // with before = 2 gives [1, 3).
    for (std::optional<ByteRange> match = PlainFirst(line, 0); match && match->begin < before;
         match = PlainFirst(line, match->begin + 1)) {
      last = match;
    }
    return last;
  }
  return Scan(line, [before](const ByteRange& range, std::optional<ByteRange>& kept) {
    if (range.begin >= before) {
      return false;
    }
    kept = range;
    return true;
  });
}
