#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace settings {

// The value of the first `key` in the first section named `section`, blanks around it removed;
// nullopt when either is missing. Lines before the first section belong to no section.
std::optional<std::string> FindIniValue(std::string_view text, std::string_view section,
                                        std::string_view key);

// `text` with `key` in `section` set to `value`. An existing key keeps its line, its spelling and
// its terminator, and only its value changes; a missing key becomes the section's last line,
// after its last non-blank line; a missing section is added at the end. Every other byte stays as
// it was; added lines end in CR LF.
std::string WithIniValue(std::string_view text, std::string_view section, std::string_view key,
                         std::string_view value);

}  // namespace settings
