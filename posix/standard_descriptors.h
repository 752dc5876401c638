#pragma once

namespace posix {

// Opens /dev/null on each of standard input, output and error that is closed, as daemons do: a
// file the program opens later would otherwise get that number, and reports meant for the
// terminal would land in it. Call first, before anything opens a descriptor. Never throws; a
// descriptor that cannot be filled stays closed.
void FillClosedStandardDescriptors() noexcept;

}  // namespace posix
