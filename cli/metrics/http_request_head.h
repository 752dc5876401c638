#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace cli {

// The head of an HTTP/1 request as a GET-only server sees it: what to answer, or that more must
// be read first. Bounded: a head longer than kMaxHeadBytes or of more than kMaxHeadLines lines is
// refused before it is complete, so no client decides how much the server holds.
struct RequestHead {
  static constexpr std::size_t kMaxHeadBytes = 8 * 1024;
  static constexpr std::size_t kMaxHeadLines = 100;

  int status = 0;    // 0 while the head is incomplete; 200 for a GET this server answers
  std::string path;  // the target without its query, once status is 200 or 404
};

// Judges the bytes received so far. A request announcing a body (Content-Length above 0 or any
// Transfer-Encoding) is refused from its head alone: the body is never read.
RequestHead JudgeRequestHead(std::string_view received, std::string_view served_path);

// "Not Found" for 404; "Error" for a status this server never sends.
const char* StatusReason(int status);

}  // namespace cli
