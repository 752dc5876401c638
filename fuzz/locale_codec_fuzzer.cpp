// Any bytes, in any of the locale encodings that convert: the UTF-8 made from them is always
// valid; an 8-bit encoding, where every byte is a character, goes to UTF-8 and back
// unchanged; and text sent through an 8-bit encoding and back keeps every character that
// encoding can hold, each other one becoming one "?".
#include <fuzzer/FuzzedDataProvider.h>
#include <iconv.h>
#include <locale.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "posix/locale_codec.h"

namespace {

void Require(bool condition) {
  if (!condition) {
    std::abort();
  }
}

// Well-formed UTF-8 as the Unicode standard's table 3-7 defines it, written apart from the codec.
bool IsValidUtf8(std::string_view text) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const auto in = [](unsigned char b, unsigned char low, unsigned char high) {
    return b >= low && b <= high;
  };
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char lead = byte(i);
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead < 0x80) {
      length = 1;
    } else if (in(lead, 0xC2, 0xDF)) {
      length = 2;
    } else if (lead == 0xE0) {
      length = 3, low = 0xA0;
    } else if (in(lead, 0xE1, 0xEC) || in(lead, 0xEE, 0xEF)) {
      length = 3;
    } else if (lead == 0xED) {
      length = 3, high = 0x9F;
    } else if (lead == 0xF0) {
      length = 4, low = 0x90;
    } else if (in(lead, 0xF1, 0xF3)) {
      length = 4;
    } else if (lead == 0xF4) {
      length = 4, high = 0x8F;
    } else {
      return false;
    }
    if (i + length > text.size()) {
      return false;
    }
    for (std::size_t k = 1; k < length; ++k) {
      if (!in(byte(i + k), k == 1 ? low : 0x80, k == 1 ? high : 0xBF)) {
        return false;
      }
    }
    i += length;
  }
  return true;
}

std::string EncodeUtf8(char32_t c) {
  std::string out;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
  return out;
}

// Characters drawn mostly from where the 8-bit encodings have theirs: Latin-1, Cyrillic, box
// drawing; the rest from anywhere in Unicode, surrogates left out.
std::vector<char32_t> ConsumeCharacters(FuzzedDataProvider& input) {
  std::vector<char32_t> characters;
  while (input.remaining_bytes() > 0 && characters.size() < 64) {
    const auto low = input.ConsumeIntegral<std::uint8_t>();
    switch (input.ConsumeIntegralInRange(0, 3)) {
      case 0:
        characters.push_back(low);
        break;
      case 1:
        characters.push_back(0x400 + low);
        break;
      case 2:
        characters.push_back(0x2500 + low);
        break;
      default: {
        char32_t c = input.ConsumeIntegralInRange<char32_t>(0, 0x10FFFF);
        characters.push_back(c >= 0xD800 && c <= 0xDFFF ? c + 0x800 : c);
      }
    }
  }
  return characters;
}

bool IsTagCharacter(char32_t c) {
  return c >= 0xE0000 && c <= 0xE007F;
}

// The locale's own codeset where the locale is installed (tests/make_test_locales.sh makes it;
// LOCPATH tells where); else the same encoding by name, which converts the same way, as iconv
// needs no locale.
posix::LocaleCodec CodecOf(const char* locale_name, const char* encoding) {
  const locale_t locale = newlocale(LC_ALL_MASK, locale_name, nullptr);
  if (locale == nullptr) {
    std::fprintf(stderr, "locale %s missing: encoding %s by name\n", locale_name, encoding);
    return posix::LocaleCodec(encoding);
  }
  posix::LocaleCodec codec = posix::LocaleCodec::OfLocale(locale);
  freelocale(locale);
  std::fprintf(stderr, "locale %s: codeset %s\n", locale_name, codec.encoding().c_str());
  Require(codec.encoding() == encoding);
  return codec;
}

// The one character a well-formed UTF-8 sequence stands for.
char32_t DecodeOneUtf8(std::string_view utf8) {
  const auto byte = [&](std::size_t i) { return static_cast<char32_t>(utf8[i] & 0xFF); };
  const std::size_t length = byte(0) < 0x80 ? 1 : byte(0) < 0xE0 ? 2 : byte(0) < 0xF0 ? 3 : 4;
  Require(utf8.size() == length);
  char32_t c = length == 1 ? byte(0) : byte(0) & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    c = c << 6 | (byte(i) & 0x3F);
  }
  return c;
}

// An 8-bit encoding and the characters it holds: the 256 its bytes stand for, each read once
// from the codec by itself, so that the round trips below are checked against single bytes.
struct EightBit {
  explicit EightBit(posix::LocaleCodec codec_of_locale) : codec(std::move(codec_of_locale)) {
    for (int b = 0; b < 256; ++b) {
      const std::string utf8 = codec.ToUtf8(std::string(1, static_cast<char>(b)));
      Require(IsValidUtf8(utf8));
      holds.insert(DecodeOneUtf8(utf8));
    }
    Require(holds.size() == 256);  // no two bytes for one character
  }

  posix::LocaleCodec codec;
  std::set<char32_t> holds;
};

const std::vector<EightBit>& EightBitEncodings() {
  static const std::vector<EightBit> encodings = {
      EightBit(CodecOf("de_DE.ISO-8859-1", "ISO-8859-1")),
      EightBit(CodecOf("ru_RU.KOI8-R", "KOI8-R")),
  };
  return encodings;
}

constexpr std::array<const char*, 4> kConverted = {"ISO-8859-1", "KOI8-R", "EUC-JP", "ISO-2022-JP"};

// Keeps glibc's converters loaded while it lives: iconv unloads a converter module soon after
// its last descriptor closes, and the codec opens one per conversion, so switching between
// encodings as this target does would reload them every time and slow the run twentyfold.
class HeldConverters {
 public:
  HeldConverters() {
    for (const char* encoding : kConverted) {
      descriptors_.push_back(iconv_open("UTF-8", encoding));
      descriptors_.push_back(iconv_open(encoding, "UTF-8"));
    }
  }
  ~HeldConverters() {
    for (iconv_t descriptor : descriptors_) {
      if (descriptor != reinterpret_cast<iconv_t>(-1)) {
        iconv_close(descriptor);
      }
    }
  }
  HeldConverters(const HeldConverters&) = delete;
  HeldConverters& operator=(const HeldConverters&) = delete;

 private:
  std::vector<iconv_t> descriptors_;
};

void CheckAnyBytes(std::string_view bytes) {
  for (const EightBit& e : EightBitEncodings()) {
    const std::string utf8 = e.codec.ToUtf8(bytes);
    Require(IsValidUtf8(utf8));
    Require(e.codec.FromUtf8(utf8) == bytes);  // every byte is a character there
    Require(IsValidUtf8(e.codec.ToUtf8(e.codec.FromUtf8(bytes))));  // bytes taken as UTF-8
  }
  // A multibyte encoding with invalid and cut-off sequences, and a stateful one.
  for (const char* encoding : {kConverted[2], kConverted[3]}) {
    Require(IsValidUtf8(posix::LocaleCodec(encoding).ToUtf8(bytes)));
  }
  // UTF-8 and plain C pass bytes through as they are, valid or not: by design, and the window
  // checks what it shows.
  for (const char* encoding : {"UTF-8", "ANSI_X3.4-1968"}) {
    Require(posix::LocaleCodec(encoding).ToUtf8(bytes) == bytes);
  }
}

void CheckRoundTrip(const std::vector<char32_t>& characters) {
  std::string utf8;
  for (char32_t c : characters) {
    utf8 += EncodeUtf8(c);
  }
  for (const EightBit& e : EightBitEncodings()) {
    // glibc's iconv leaves out the tag characters, which no legacy encoding holds, as Unicode
    // allows; every other character comes back, or becomes one "?" where it cannot be held.
    std::string expected;
    for (char32_t c : characters) {
      expected += e.holds.contains(c) ? EncodeUtf8(c) : IsTagCharacter(c) ? "" : "?";
    }
    Require(e.codec.ToUtf8(e.codec.FromUtf8(utf8)) == expected);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 1024) {
    return -1;
  }
  static const HeldConverters held;
  CheckAnyBytes(std::string_view(reinterpret_cast<const char*>(data), size));
  FuzzedDataProvider input(data, size);
  CheckRoundTrip(ConsumeCharacters(input));
  return 0;
}
