#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "netflow/flow_decoder.h"
#include "netflow/templates/template_view.h"

// The capture's one decoder, shared by the listener thread, whose one decode of each datagram
// makes its lines and feeds the exporters' figures, and the Exporters window, which reads its
// templates. The window only tries the lock: while the listener holds it, the window keeps what
// it shows and asks again, so it never waits. The listener holds it while a datagram's lines are
// made, never while they are handed to the log view, which may wait for room.
class SharedDecoder {
 public:
  netflow::DatagramSummary Decode(const netflow::ExporterAddress& exporter,
                                  std::span<const std::uint8_t> datagram,
                                  std::int64_t receive_utc_ns, netflow::FlowRecordSink& sink);

  // The template state of every stream at now_utc_ns, sorted, what is too old by then dropped
  // first: while no datagram comes, nothing else moves the decoder's clock. Nothing while the
  // listener uses the decoder.
  std::optional<std::vector<netflow::TemplateStreamView>> TryTemplateViews(std::int64_t now_utc_ns);

 private:
  std::mutex mutex_;
  netflow::FlowDecoder decoder_;
};
