#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "capture/datagram_receiver.h"
#include "capture/listener/receive_counters.h"
#include "cli/command_line/options.h"

namespace cli {

// How listen and check receive: on one local IPv4 address and port, or watching it, with a short
// pause once the socket runs empty. receive_buffer_bytes is asked of the kernel (none: the
// receiver's default).
capture::DatagramReceiver::Options LiveReceiverOptions(const std::string& bind, std::uint16_t port,
                                                       std::optional<int> receive_buffer_bytes,
                                                       const WatchOptions& watch);

// "the kernel" for a bound socket, "the packet socket" for a watch: whose drops they are.
const char* DropsOwner(const capture::DatagramReceiver& receiver);

// Datagrams lost before they could be read: the kernel's drops, datagrams longer than the receive
// buffer and failed receives.
std::uint64_t DroppedDatagrams(const capture::ReceiveCounts& counts);

}  // namespace cli
