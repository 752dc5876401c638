#pragma once

#include <chrono>
#include <string>

#include "capture/listener/receive_counters.h"
#include "capture/listener/received_datagram.h"
#include "netflow/flow_decoder.h"

namespace cli {

// Watches a running listen: per-exporter figures, --stats and --metrics plug in here.
class ListenObserver {
 public:
  virtual ~ListenObserver() = default;
  // On the main thread before the listener starts, with SIGINT and SIGTERM blocked, so threads
  // started here inherit that. Returns text for standard error, or nothing.
  virtual std::string OnStart() { return {}; }
  // On the thread that makes the lines, for every datagram, once its lines are made: what the
  // decoder found in it, and the decoder itself (its templates and held sets), which only this
  // thread may use.
  virtual void OnDatagram(const capture::ReceivedDatagram& datagram,
                          const netflow::DatagramSummary& summary,
                          const netflow::FlowDecoder& decoder) = 0;
  // On the main thread, about four times a second while listening, once the decoder's clock has
  // moved on (expired what is too old), while the thread that makes the lines waits: the decoder
  // as it stands. Keep it short.
  virtual void OnDecoderTick(const netflow::FlowDecoder& decoder) { (void)decoder; }
  // On the main thread, about four times a second while listening, with the socket's counts.
  // Returns text for standard error (whole lines), or nothing.
  virtual std::string OnTick(std::chrono::steady_clock::time_point now,
                             const capture::ReceiveCounts& counts) = 0;
  // On the main thread once every received datagram has been handled, so the decoder is free to
  // read. Returns the
  // closing text for standard error.
  virtual std::string OnEnd(const capture::ReceiveCounts& counts,
                            const netflow::FlowDecoder& decoder) = 0;
  // The live status line shown while standard error is a terminal; empty: keep the default.
  virtual std::string StatusText() { return {}; }
};

}  // namespace cli
