#pragma once

#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

#include "text/decimal_text.h"

namespace netflow {

// Gathers the small pieces of a text in a fixed buffer and appends them to a string in one go,
// so that a piece of one or two characters costs no call. Call Flush() when done.
class ShortTextWriter {
 public:
  explicit ShortTextWriter(std::string& out) : out_(out) {}
  ShortTextWriter(const ShortTextWriter&) = delete;
  ShortTextWriter& operator=(const ShortTextWriter&) = delete;

  void Put(char c) {
    if (size_ == kCapacity) {
      Flush();
    }
    buffer_[size_++] = c;
  }

  // value 0..99, always two digits.
  void PutTwoDigits(int value) {
    if (kCapacity - size_ < 2) {
      Flush();
    }
    std::memcpy(buffer_ + size_, &decimal_detail::kTwoDigits[2 * value], 2);
    size_ += 2;
  }

  void Put(std::string_view text) {
    if (text.size() == 1) {  // most literals are one separator
      Put(text[0]);
      return;
    }
    if (text.size() > kCapacity - size_) {
      Flush();
      if (text.size() > kCapacity) {
        out_.append(text);
        return;
      }
    }
    std::memcpy(buffer_ + size_, text.data(), text.size());
    size_ += text.size();
  }

  void Flush() {
    out_.append(buffer_, size_);
    size_ = 0;
  }

 private:
  static constexpr std::size_t kCapacity = 120;

  std::string& out_;
  std::size_t size_ = 0;
  char buffer_[kCapacity];
};

}  // namespace netflow
