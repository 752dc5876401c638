#pragma once

#include <cstdint>
#include <string_view>

namespace netflow {

// The NetFlow v9 name of a field type (RFC 3954's, and the NSEL names Cisco's firewalls
// publish), or an empty view when none is known.
std::string_view V9FieldName(std::uint16_t type);

// The scope a v9 options template's scope field type stands for ("System", "Interface", "Line
// Card", "Cache", "Template"), or an empty view. Scope types number their own list.
std::string_view V9ScopeName(std::uint16_t type);

}  // namespace netflow
