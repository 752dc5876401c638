#pragma once

#include "cli/command_line/options.h"
#include "cli/forward/datagram_forwarder.h"
#include "cli/listen/listen_observer.h"

namespace cli {

// Receives until --count datagrams have arrived, --duration has passed, or SIGINT or SIGTERM
// comes; everything received is printed and flushed before it returns 0. Throws
// capture::EIdCouldNotBindSocket when the port cannot be bound, std::runtime_error or
// std::system_error when the output cannot be written. `observer` may be null; so may
// `forwarder`, which otherwise gets every datagram as soon as it is received and is finished
// before the end figures.
int RunListen(const ListenOptions& options, ListenObserver* observer, DatagramForwarder* forwarder);

}  // namespace cli
