#include "posix/locale_codec.h"

#include <iconv.h>
#include <langinfo.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <utility>

#include "posix/posix_error.h"

namespace posix {
namespace {

constexpr const char* kUtf8 = "UTF-8";
constexpr std::string_view kLocaleReplacement = "?";
constexpr std::string_view kUtf8Replacement = "\xEF\xBF\xBD";  // U+FFFD
const auto kIconvFailed = static_cast<std::size_t>(-1);

bool IsUtf8OrPlainC(std::string_view encoding) {
  return encoding == kUtf8 || encoding == "ANSI_X3.4-1968";
}

// The well-formed UTF-8 sequences by their first byte, and the range of their second byte.
struct Utf8Lead {
  unsigned char first;
  unsigned char last;
  std::size_t length;
  unsigned char second_low;
  unsigned char second_high;
};
constexpr Utf8Lead kUtf8Leads[] = {
    {0xC2, 0xDF, 2, 0x80, 0xBF}, {0xE0, 0xE0, 3, 0xA0, 0xBF}, {0xE1, 0xEC, 3, 0x80, 0xBF},
    {0xED, 0xED, 3, 0x80, 0x9F}, {0xEE, 0xEF, 3, 0x80, 0xBF}, {0xF0, 0xF0, 4, 0x90, 0xBF},
    {0xF1, 0xF3, 4, 0x80, 0xBF}, {0xF4, 0xF4, 4, 0x80, 0x8F},
};

// How many bytes one "?" stands for where UTF-8 input stopped the conversion: the whole character
// when it is well-formed (the target cannot hold it), else the longest start of one, else one
// byte; so a broken sequence gives one "?", as Unicode recommends.
std::size_t Utf8ReplacedLength(std::string_view rest) {
  const auto byte = [rest](std::size_t i) { return static_cast<unsigned char>(rest[i]); };
  const auto* lead =
      std::find_if(std::begin(kUtf8Leads), std::end(kUtf8Leads),
                   [&](const Utf8Lead& l) { return byte(0) >= l.first && byte(0) <= l.last; });
  if (lead == std::end(kUtf8Leads)) {
    return 1;
  }
  std::size_t length = 1;
  while (length < lead->length && length < rest.size()) {
    const unsigned char low = length == 1 ? lead->second_low : 0x80;
    const unsigned char high = length == 1 ? lead->second_high : 0xBF;
    if (byte(length) < low || byte(length) > high) {
      break;
    }
    ++length;
  }
  return length;
}

// Bytes from the locale's encoding: one U+FFFD for each byte that is not valid there.
std::size_t OneByte(std::string_view /*rest*/) {
  return 1;
}

class IconvDescriptor {
 public:
  IconvDescriptor(const char* to, const char* from) : descriptor_(iconv_open(to, from)) {
    if (descriptor_ == reinterpret_cast<iconv_t>(-1)) {
      ThrowErrno("iconv_open");
    }
  }
  IconvDescriptor(const IconvDescriptor&) = delete;
  IconvDescriptor& operator=(const IconvDescriptor&) = delete;
  ~IconvDescriptor() { iconv_close(descriptor_); }

  iconv_t get() const noexcept { return descriptor_; }

 private:
  iconv_t descriptor_;
};

// The converted bytes, in a buffer that iconv writes into and that grows when it is full.
class IconvOutput {
 public:
  explicit IconvOutput(std::size_t expected) : bytes_(std::max<std::size_t>(expected, 16), '\0') {}

  char** next() noexcept { return &next_; }
  std::size_t* left() noexcept { return &left_; }

  void Grow() {
    const std::size_t used = Used();
    bytes_.resize(bytes_.size() * 2);
    next_ = bytes_.data() + used;
    left_ = bytes_.size() - used;
  }

  void Append(std::string_view text) {
    while (left_ < text.size()) {
      Grow();
    }
    next_ = std::copy(text.begin(), text.end(), next_);
    left_ -= text.size();
  }

  std::string Take() && {
    bytes_.resize(Used());
    return std::move(bytes_);
  }

 private:
  std::size_t Used() const noexcept { return bytes_.size() - left_; }

  std::string bytes_;
  char* next_ = bytes_.data();
  std::size_t left_ = bytes_.size();
};

// Writes what brings a stateful target back to its initial shift state; nothing for most.
void ResetShiftState(const IconvDescriptor& descriptor, IconvOutput& out) {
  while (iconv(descriptor.get(), nullptr, nullptr, out.next(), out.left()) == kIconvFailed) {
    if (errno != E2BIG) {
      ThrowErrno("iconv");
    }
    out.Grow();
  }
}

using ReplacedLength = std::size_t (*)(std::string_view rest);

std::string Convert(const char* to, const char* from, std::string_view input,
                    std::string_view replacement, ReplacedLength replaced_length) {
  const IconvDescriptor descriptor(to, from);
  IconvOutput out(input.size() + input.size() / 2);
  char* in = const_cast<char*>(input.data());  // iconv's interface; it only reads there
  std::size_t in_left = input.size();
  while (in_left > 0) {
    if (iconv(descriptor.get(), &in, &in_left, out.next(), out.left()) != kIconvFailed) {
      continue;
    }
    if (errno == E2BIG) {
      out.Grow();
      continue;
    }
    // EILSEQ: not valid, or not representable in the target; EINVAL: cut off at the end.
    if (errno != EILSEQ && errno != EINVAL) {
      ThrowErrno("iconv");
    }
    ResetShiftState(descriptor, out);
    out.Append(replacement);
    const std::size_t skipped = replaced_length(std::string_view(in, in_left));
    in += skipped;
    in_left -= skipped;
  }
  ResetShiftState(descriptor, out);
  return std::move(out).Take();
}

}  // namespace

bool IsAscii(std::string_view text) noexcept {
  // All bytes or'ed together, with no early exit, so that the compiler can vectorise the loop.
  unsigned char all_bits = 0;
  for (const char c : text) {
    all_bits |= static_cast<unsigned char>(c);
  }
  return all_bits < 0x80;
}

LocaleCodec::LocaleCodec(std::string encoding)
    : encoding_(std::move(encoding)), passes_unchanged_(IsUtf8OrPlainC(encoding_)) {}

LocaleCodec LocaleCodec::OfLocale(locale_t locale) {
  return LocaleCodec(nl_langinfo_l(CODESET, locale));
}

LocaleCodec LocaleCodec::OfCurrentLocale() {
  return LocaleCodec(nl_langinfo(CODESET));
}

std::string LocaleCodec::ToUtf8(std::string_view text) const {
  if (passes_unchanged_ || IsAscii(text)) {
    return std::string(text);
  }
  return Convert(kUtf8, encoding_.c_str(), text, kUtf8Replacement, OneByte);
}

std::string LocaleCodec::FromUtf8(std::string_view utf8) const {
  if (passes_unchanged_ || IsAscii(utf8)) {
    return std::string(utf8);
  }
  return ConvertFromUtf8(utf8);
}

std::string LocaleCodec::FromUtf8(std::string&& utf8) const {
  if (passes_unchanged_ || IsAscii(utf8)) {
    return std::move(utf8);
  }
  return ConvertFromUtf8(utf8);
}

std::string LocaleCodec::ConvertFromUtf8(std::string_view utf8) const {
  return Convert(encoding_.c_str(), kUtf8, utf8, kLocaleReplacement, Utf8ReplacedLength);
}

}  // namespace posix
