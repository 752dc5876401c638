#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

namespace netflow {

// The bytes of one line, written through a pointer. The buffer only grows, and only when a piece
// needs more room than is left, so a line costs no allocation, no zero-filling and no copy of
// its own: a writer makes room once for the most a run of pieces can take, then writes them.
class LineBuffer {
 public:
  LineBuffer() = default;
  // Not copied: end_ points into the buffer's own bytes.
  LineBuffer(const LineBuffer&) = delete;
  LineBuffer& operator=(const LineBuffer&) = delete;

  // The start of a new line, with room for `room` bytes.
  char* Start(std::size_t room) { return Room(bytes_.data(), room); }
  // `at` (a pointer into this line) with room for `room` bytes from there, the bytes before it
  // kept; the buffer may move.
  char* Room(char* at, std::size_t room) {
    if (static_cast<std::size_t>(end_ - at) < room) [[unlikely]] {
      return Grow(at, room);
    }
    return at;
  }
  // Copies `text` at `at`, making room for it and `after` bytes more.
  char* Put(char* at, std::string_view text, std::size_t after = 0) {
    at = Room(at, text.size() + after);
    std::memcpy(at, text.data(), text.size());
    return at + text.size();
  }
  // The line from its start to `end`.
  std::string_view Line(const char* end) const {
    return std::string_view(bytes_.data(), static_cast<std::size_t>(end - bytes_.data()));
  }

 private:
  // Out of line: rare, and kept out of the writers' loops.
  [[gnu::noinline]] char* Grow(char* at, std::size_t room) {
    const auto used = static_cast<std::size_t>(at - bytes_.data());
    bytes_.resize(std::max(used + room, 2 * bytes_.size()));
    end_ = bytes_.data() + bytes_.size();
    return bytes_.data() + used;
  }

  std::string bytes_ = std::string(512, '\0');
  char* end_ = bytes_.data() + bytes_.size();
};

}  // namespace netflow
