#pragma once

#include <string>
#include <string_view>

namespace netflow {

// Text from the system (a process, interface or file name) made safe for a text report on a
// terminal: line feed, carriage return and tab become "\n", "\r" and "\t"; other control
// characters (C0, DEL and C1) and bytes that are not well-formed UTF-8 become "\xNN", so no name
// can forge a line or send an escape sequence. Well-formed printable UTF-8 stays as it is.
std::string PrintableText(std::string_view text);

}  // namespace netflow
