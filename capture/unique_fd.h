#pragma once

#include <utility>

namespace capture {

// Owns one file descriptor (a socket or an eventfd) and closes it once, on destruction or Reset.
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
  // Closes the owned descriptor, if any, and takes fd instead.
  void Reset(int fd = -1) noexcept;

 private:
  int fd_ = -1;
};

}  // namespace capture
