/*
 * Finds the first or last match of a query in one UTF-8 line and gives it as a byte range. A
 * plain, case-sensitive pattern is searched for directly in the bytes; other queries go through
 * QRegularExpression, whose UTF-16 positions are turned back into bytes. A non-empty plain_ marks
 * the first way.
 */
#include "main/line_matcher.h"

namespace {

// For "éx" the offset 1 gives 2, since "é" takes two bytes in UTF-8.
std::size_t Utf8Length(const QString& text, qsizetype utf16_length) {
  return static_cast<std::size_t>(text.left(utf16_length).toUtf8().size());
}

}  // namespace

LineMatcher::LineMatcher(const LogQuery& query) {
  if (query.pattern.isEmpty()) {
    error_ = QStringLiteral("Nothing to find.");
    return;
  }
  if (!query.regular_expression && query.match_case) {
    plain_ = query.pattern.toStdString();
    return;
  }
  // Plain text without case comes here too, escaped so that a "." matches only a dot.
  expression_ = QRegularExpression(
      query.regular_expression ? query.pattern : QRegularExpression::escape(query.pattern),
      query.match_case ? QRegularExpression::NoPatternOption
                       : QRegularExpression::CaseInsensitiveOption);
  if (!expression_.isValid()) {
    error_ = QStringLiteral("Not a regular expression: %1.").arg(expression_.errorString());
  }
}

// Calls keep for each match from left to right until it returns false; what keep has stored in
// kept is the result.
template <typename Keep>
std::optional<ByteRange> LineMatcher::Scan(std::string_view line, Keep keep) const {
  const QString text = QString::fromUtf8(line.data(), static_cast<qsizetype>(line.size()));
  std::optional<ByteRange> kept;
  QRegularExpressionMatchIterator matches = expression_.globalMatch(text);
  while (matches.hasNext()) {
    const QRegularExpressionMatch match = matches.next();
    // A pattern such as "a*" also matches nothing at all, which leaves no text to show.
    if (match.capturedLength() == 0) {
      continue;
    }
    const ByteRange range{Utf8Length(text, match.capturedStart()),
                          Utf8Length(text, match.capturedEnd())};
    if (!keep(range, kept)) {
      break;
    }
  }
  return kept;
}

std::optional<ByteRange> LineMatcher::First(std::string_view line, std::size_t from) const {
  if (!plain_.empty()) {
    const std::size_t at = from <= line.size() ? line.find(plain_, from) : std::string_view::npos;
    return at == std::string_view::npos ? std::nullopt
                                        : std::optional<ByteRange>({at, at + plain_.size()});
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
    // rfind counts its position in: with before 5 a match may begin at 4 at the latest, though it
    // may end later. The check for 0 above keeps before - 1 from wrapping.
    const std::size_t at = line.rfind(plain_, before - 1);
    return at == std::string_view::npos ? std::nullopt
                                        : std::optional<ByteRange>({at, at + plain_.size()});
  }
  // Expressions are matched forwards only, so each match overwrites the one before until one
  // begins too late.
  return Scan(line, [before](const ByteRange& range, std::optional<ByteRange>& kept) {
    if (range.begin >= before) {
      return false;
    }
    kept = range;
    return true;
  });
}
