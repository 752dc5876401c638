#pragma once

#include <cstdint>
#include <string>

#include "cli/command_line/options.h"

namespace cli {

// What a read found besides the datagrams it printed.
struct ReadCounts {
  std::uint64_t frames = 0;
  std::uint64_t udp = 0;        // whole UDP datagrams found, to any port
  std::uint64_t datagrams = 0;  // UDP datagrams printed (to the chosen port)
  std::uint64_t fragments = 0;  // IP fragments skipped
  std::uint64_t truncated = 0;  // frames cut short by the capture's snapshot length
  // For standard error at the end: the figures table where asked for, and the data sets still
  // waiting for a template, as listen gives them.
  std::string closing;
};

// "skipped 2 IP fragments and 1 truncated frame", or empty when nothing was skipped.
std::string SkippedText(const ReadCounts& counts);

// True when frames were skipped and not one whole datagram was left: the capture was taken
// with too short a snapshot length, or of fragments only, and its reader must be told.
bool NothingDecodable(const ReadCounts& counts);

// Prints the UDP datagrams of a capture as if just received, with the capture's timestamps as
// receive times. Throws std::runtime_error for a file that cannot be read or has a link type this
// reader does not know.
ReadCounts RunRead(const ReadOptions& options);

}  // namespace cli
