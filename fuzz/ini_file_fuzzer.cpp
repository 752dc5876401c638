// Any settings text: looking a key up never fails, and setting a key changes only what it must.
// The value set reads back, and the text is the old one with either that key's value replaced
// within its line, or one "key=value" line (or a "[section]" line and it) inserted at a line
// boundary, as the INI rules say. Every other byte stays.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "settings/ini_integer.h"
#include "settings/ini_text.h"

namespace {

// Names in several spellings, so that the fuzzer finds them in its texts and the case rules
// are exercised; "a b" has a blank inside, which belongs to the name.
constexpr std::array<std::string_view, 5> kSections = {"local", "LOCAL", "Local", "other", "a b"};
constexpr std::array<std::string_view, 5> kKeys = {"port", "PORT", "bindip", "BindIP", "x"};

void Require(bool condition) {
  if (!condition) {
    std::abort();
  }
}

// A whole line goes in at the start of a line; one that begins by ending an unterminated last
// line goes only at the very end.
bool MayInsertAt(std::string_view before, std::size_t at, std::string_view inserted) {
  if (inserted.starts_with("\r\n")) {
    return at == before.size() && !before.empty() && !before.ends_with('\n');
  }
  return at == 0 || before[at - 1] == '\n';
}

// `after` is `before` with `inserted` put in where a line may go.
bool IsInsertion(std::string_view before, std::string_view after, std::string_view inserted) {
  if (after.size() != before.size() + inserted.size()) {
    return false;
  }
  for (std::size_t at = 0; at <= before.size(); ++at) {
    if (MayInsertAt(before, at, inserted) && after.substr(0, at) == before.substr(0, at) &&
        after.substr(at, inserted.size()) == inserted &&
        after.substr(at + inserted.size()) == before.substr(at)) {
      return true;
    }
  }
  return false;
}

// `after` is `before` with one span that holds no line break replaced by `value`.
bool IsInLineReplacement(std::string_view before, std::string_view after, std::string_view value) {
  if (after.size() < value.size()) {
    return false;
  }
  const std::size_t kept = after.size() - value.size();  // bytes of `before` that stay
  if (kept > before.size()) {
    return false;
  }
  for (std::size_t begin = 0; begin <= kept; ++begin) {
    const std::size_t end = before.size() - (kept - begin);
    if (after.substr(0, begin) == before.substr(0, begin) &&
        after.substr(begin, value.size()) == value &&
        after.substr(begin + value.size()) == before.substr(end) &&
        before.substr(begin, end - begin).find('\n') == std::string_view::npos) {
      return true;
    }
  }
  return false;
}

// A new key gets a line of its own, after a new section line when the section is missing too.
bool IsKeyAdded(std::string_view before, std::string_view after, std::string_view section,
                std::string_view key, std::string_view value) {
  const std::string entry = std::string(key) + "=" + std::string(value) + "\r\n";
  const std::string header = "[" + std::string(section) + "]\r\n";
  for (const std::string& inserted :
       {entry, "\r\n" + entry, header + entry, "\r\n" + header + entry}) {
    if (IsInsertion(before, after, inserted)) {
      return true;
    }
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 4096) {  // the checks are quadratic; a settings file is a few lines
    return -1;
  }
  FuzzedDataProvider input(data, size);
  const std::string_view section = kSections[input.ConsumeIntegralInRange<std::size_t>(0, 4)];
  const std::string_view key = kKeys[input.ConsumeIntegralInRange<std::size_t>(0, 4)];
  const std::int32_t number = input.ConsumeIntegral<std::int32_t>();
  const std::string text = input.ConsumeRemainingBytesAsString();

  // Whatever stands there now converts or not, but never fails.
  const std::optional<std::string> old_value = settings::FindIniValue(text, section, key);
  if (old_value) {
    settings::ParseIniInteger(*old_value);
  }

  const std::string value = std::to_string(number);
  const std::string after = settings::WithIniValue(text, section, key, value);
  Require(settings::FindIniValue(after, section, key) == value);
  Require(settings::ParseIniInteger(value) == number);
  Require(old_value ? IsInLineReplacement(text, after, value)
                    : IsKeyAdded(text, after, section, key, value));
  Require(settings::WithIniValue(after, section, key, value) == after);  // nothing more to do
  return 0;
}
