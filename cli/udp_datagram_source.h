#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "capture/capture_session.h"
#include "capture/packet_watcher.h"
#include "capture/receive_counters.h"
#include "cli/options.h"
#include "cli/received_datagram.h"

namespace cli {

// Live datagrams for listen and check: a capture session on one local IPv4 address and port (or
// a watch of it) that hands every datagram, stamped with its receive time, to `deliver` on the
// listener thread.
class UdpDatagramSource {
 public:
  using Deliver = std::function<void(const ReceivedDatagram&)>;

  // Binds and starts listening. Throws capture::EIdCouldNotBindSocket when the address and port
  // cannot be bound. on_ended runs on the listener thread as its last action, however the capture
  // ended, so a waiting main thread learns of a capture that ended on its own.
  // receive_buffer_bytes is asked of the kernel (none: the capture's default).
  UdpDatagramSource(const std::string& bind, std::uint16_t port, Deliver deliver,
                    std::function<void()> on_ended = {},
                    std::optional<int> receive_buffer_bytes = std::nullopt,
                    const WatchOptions& watch = {});
  UdpDatagramSource(const UdpDatagramSource&) = delete;
  UdpDatagramSource& operator=(const UdpDatagramSource&) = delete;
  ~UdpDatagramSource();

  // Returns once no delivery runs and none will; the port is free afterwards.
  void Stop();
  capture::ReceiveCounts Counts() const;
  // After Stop(): why the capture ended without being asked to, if it did.
  std::optional<std::string> EndedOnItsOwn() const;
  // "the kernel" for a bound socket, "the packet socket" for a watch: whose drops they are.
  const char* DropsOwner() const { return watcher_ ? "the packet socket" : "the kernel"; }

 private:
  class DiscardedLines;

  void MarkEnded();
  void StartWatching(const std::string& bind, std::uint16_t port, Deliver deliver,
                     std::optional<int> receive_buffer_bytes, const WatchOptions& watch);

  std::function<void()> on_ended_;
  mutable std::mutex mutex_;
  std::condition_variable ended_signal_;
  bool ended_ = false;  // guarded by mutex_
  std::unique_ptr<DiscardedLines> no_lines_;
  std::unique_ptr<capture::CaptureSession> session_;  // when bound
  // When watching: the watcher's counts, and why it ended on its own (guarded by mutex_).
  capture::ReceiveCounters watch_counters_;
  std::string watch_end_reason_;
  int watch_buffer_bytes_ = 0;
  std::unique_ptr<capture::PacketWatcher> watcher_;  // last: its thread uses the members above
};

// Datagrams lost before they could be read: the kernel's drops, datagrams longer than the receive
// buffer and failed receives.
std::uint64_t DroppedDatagrams(const capture::ReceiveCounts& counts);

}  // namespace cli
