#pragma once

#include <string_view>

namespace posix {

// Writes every byte to fd, going on after short writes and interruptions. Throws
// std::system_error naming "write" as soon as the system refuses more (EIO when a write of
// something takes nothing); what was written before stays written.
void WriteAll(int fd, std::string_view bytes);

}  // namespace posix
