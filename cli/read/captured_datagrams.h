#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "capture/listener/received_datagram.h"
#include "cli/read/capture_file.h"
#include "cli/read/read_command.h"

namespace cli {

// Hands every whole UDP datagram of the capture (to `port` only, when given) to `take` as it was
// received: its sender, and the capture's timestamp as its receive time. Counts the frames, the
// UDP datagrams and what it skipped in `counts`. Throws as CaptureFile::Next does, and what
// `take` throws.
void ForEachCapturedDatagram(CaptureFile& capture, std::optional<std::uint16_t> port,
                             ReadCounts& counts,
                             const std::function<void(const capture::ReceivedDatagram&)>& take);

}  // namespace cli
