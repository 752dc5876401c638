#pragma once

#include <chrono>
#include <string>

#include "cli/received_datagram.h"
#include "netflow/flow_decoder.h"

namespace cli {

// Watches a running listen: per-exporter figures, --stats and --metrics plug in here.
class ListenObserver {
 public:
  virtual ~ListenObserver() = default;
  // On the listener thread, for every datagram, once its lines are made: what the decoder found
  // in it, and the decoder itself (its templates and held sets), which only this thread may use.
  virtual void OnDatagram(const ReceivedDatagram& datagram, const netflow::DatagramSummary& summary,
                          const netflow::FlowDecoder& decoder) = 0;
  // On the main thread, about four times a second while listening.
  virtual void OnTick(std::chrono::steady_clock::time_point now) = 0;
  // The live status line shown while standard error is a terminal; empty: keep the default.
  virtual std::string StatusText() { return {}; }
};

}  // namespace cli
