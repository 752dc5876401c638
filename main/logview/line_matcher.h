#pragma once

#include <QRegularExpression>
#include <QString>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// What Find looks for.
struct LogQuery {
  QString pattern;
  bool regular_expression = false;
  bool match_case = false;
};

// Byte offsets of a match in a UTF-8 line: [begin, end).
struct ByteRange {
  std::size_t begin = 0;
  std::size_t end = 0;
};

// Finds a query in single lines of UTF-8 text. Plain text, with case kept or an ASCII pattern
// with case ignored, is searched in the bytes themselves, fast enough for millions of lines; a
// regular expression or a pattern beyond ASCII goes through QRegularExpression. Empty matches do
// not count.
class LineMatcher {
 public:
  explicit LineMatcher(const LogQuery& query);

  bool Valid() const { return error_.isEmpty(); }
  QString Error() const { return error_; }  // why the pattern is no regular expression

  // The first match that starts at or after byte `from`.
  std::optional<ByteRange> First(std::string_view line, std::size_t from) const;
  // The last match that starts before byte `before`.
  std::optional<ByteRange> Last(std::string_view line, std::size_t before) const;

 private:
  template <typename Keep>
  std::optional<ByteRange> Scan(std::string_view line, Keep keep) const;

  std::optional<ByteRange> PlainFirst(std::string_view line, std::size_t from) const;

  std::string plain_;  // set for plain text searched in the bytes; lower case when folding
  bool fold_ascii_case_ = false;
  QRegularExpression expression_;
  QString error_;
};
