#pragma once

#include <utility>

namespace settings {

// Owns one file descriptor and closes it once. Close() reports the error that close(2) gives,
// which for a file just written can be the first sign of a failed write.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept;
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd();

  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  // Closes now; throws std::system_error when close(2) fails.
  void Close();

 private:
  int fd_ = -1;
};

}  // namespace settings
