#pragma once

#include <utility>

namespace posix {

// Owns one file descriptor (a socket, an eventfd, a file) and closes it once: on destruction,
// on Reset, or on Close, which alone reports a failing close(2).
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) noexcept : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept;
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() { Reset(); }

  int Get() const noexcept { return fd_; }
  bool Valid() const noexcept { return fd_ >= 0; }
  // Closes the owned descriptor, if any, ignoring what close(2) says, and takes fd instead.
  void Reset(int fd = -1) noexcept;
  // Closes now and owns nothing after, even when it throws. Throws std::system_error naming
  // "close" when close(2) fails: for a file just written that can be the first sign of a failed
  // write (a network file system flushing late).
  void Close();

 private:
  int fd_ = -1;
};

}  // namespace posix
