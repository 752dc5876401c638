/*
 * Judges a request head afresh from all bytes received so far, keeping no state between calls:
 * status 0 asks for more, any other is final. Size and line limits come first, then the request
 * line, the method, the header fields and last the path, and the first failure decides. So a POST
 * to an unknown path gets 405, and a GET of one with a malformed field gets 400, not 404.
 */
#include "cli/metrics/http_request_head.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdint>

namespace cli {
namespace {

constexpr int kBadRequest = 400;
constexpr int kNotFound = 404;
constexpr int kMethodNotAllowed = 405;
constexpr int kContentTooLarge = 413;
constexpr int kHeadTooLarge = 431;

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) ==
           std::tolower(static_cast<unsigned char>(y));
  });
}

std::string_view Trimmed(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
  while (!text.empty() && blank(text.front())) {
    text.remove_prefix(1);
  }
  while (!text.empty() && blank(text.back())) {
    text.remove_suffix(1);
  }
  return text;
}

// Takes the line up to "\n" off the front of `head`, without its "\r\n" or "\n".
std::string_view NextLine(std::string_view& head) {
  const std::size_t end = head.find('\n');
  std::string_view line = head.substr(0, end);
  // Without a "\n" the line is all that is left and head becomes empty, so a loop that runs until
  // head is empty ends.
  head.remove_prefix(end == std::string_view::npos ? head.size() : end + 1);
  if (!line.empty() && line.back() == '\r') {
    line.remove_suffix(1);
  }
  return line;
}

// 0 when the header field allows the request; otherwise the status that refuses it.
int JudgeHeaderLine(std::string_view line) {
  const std::size_t colon = line.find(':');
  if (colon == std::string_view::npos || colon == 0) {
    return kBadRequest;
  }
  const std::string_view name = line.substr(0, colon);
  const std::string_view value = Trimmed(line.substr(colon + 1));
  if (EqualsIgnoringCase(name, "Transfer-Encoding")) {
    return kContentTooLarge;
  }
  if (EqualsIgnoringCase(name, "Content-Length")) {
    std::uint64_t length = 0;
    // For an unsigned type from_chars takes no sign, so "-1" is a 400, as are an empty value and
    // "12x", where it stops before the end.
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), length);
    if (error == std::errc::result_out_of_range) {
      return kContentTooLarge;
    }
    if (error != std::errc() || end != value.data() + value.size()) {
      return kBadRequest;
    }
    return length > 0 ? kContentTooLarge : 0;
  }
  return 0;
}

RequestHead Judged(int status, std::string_view path = {}) {
  return RequestHead{.status = status, .path = std::string(path)};
}

}  // namespace

RequestHead JudgeRequestHead(std::string_view received, std::string_view served_path) {
  // A bare "\n" ends a line as well as "\r\n" does (RFC 9112, 2.2).
  std::size_t end = received.find("\n\r\n");
  // npos is the largest value, so the minimum is the terminator that comes first, and npos only
  // when neither was found.
  end = std::min(end, received.find("\n\n"));
  // The newline at end itself is not counted: a complete head of 100 lines gives 99 and passes,
  // one of 101 gives 100 and is refused.
  const std::size_t lines = static_cast<std::size_t>(
      std::count(received.begin(), received.begin() + std::min(end, received.size()), '\n'));
  if (lines >= RequestHead::kMaxHeadLines) {
    return Judged(kHeadTooLarge);
  }
  if (end == std::string_view::npos) {
    return Judged(received.size() >= RequestHead::kMaxHeadBytes ? kHeadTooLarge : 0);
  }
  if (end >= RequestHead::kMaxHeadBytes) {
    return Judged(kHeadTooLarge);
  }
  // Leaves the blank line out, which JudgeHeaderLine would refuse for lack of a colon.
  std::string_view head = received.substr(0, end + 1);
  const std::string_view request_line = NextLine(head);
  const std::size_t first_space = request_line.find(' ');
  const std::size_t last_space = request_line.rfind(' ');
  if (first_space == std::string_view::npos || last_space == first_space ||
      !request_line.substr(last_space + 1).starts_with("HTTP/1.")) {
    return Judged(kBadRequest);
  }
  if (request_line.substr(0, first_space) != "GET") {
    return Judged(kMethodNotAllowed);
  }
  while (!head.empty()) {
    if (const int refusal = JudgeHeaderLine(NextLine(head)); refusal != 0) {
      return Judged(refusal);
    }
  }
  // In "GET /metrics HTTP/1.1" the spaces are at 3 and 12, so the target is the 8 characters from
  // 4. The query is cut off before comparing: "/metrics?x=1" matches "/metrics".
  std::string_view target = request_line.substr(first_space + 1, last_space - first_space - 1);
  target = target.substr(0, target.find('?'));
  return Judged(target == served_path ? 200 : kNotFound, target);
}

const char* StatusReason(int status) {
  switch (status) {
    case 200:
      return "OK";
    case kBadRequest:
      return "Bad Request";
    case kNotFound:
      return "Not Found";
    case kMethodNotAllowed:
      return "Method Not Allowed";
    case kContentTooLarge:
      return "Content Too Large";
    case kHeadTooLarge:
      return "Request Header Fields Too Large";
    case 500:
      return "Internal Server Error";
    default:
      return "Error";
  }
}

}  // namespace cli
