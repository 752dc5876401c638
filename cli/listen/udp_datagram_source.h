#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "capture/capture_session.h"
#include "capture/receive_counters.h"
#include "capture/received_datagram.h"
#include "cli/command_line/options.h"

namespace cli {

// Live datagrams for listen and check: a capture session on one local IPv4 address and port (or
// a watch of it) that hands every datagram, stamped with its receive time, to `deliver` on the
// listener thread.
class UdpDatagramSource {
 public:
  using Deliver = std::function<void(const capture::ReceivedDatagram&)>;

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
  std::uint16_t BoundPort() const { return session_->BoundPort(); }
  capture::ReceiveCounts Counts() const { return session_->Counts(); }
  // After Stop(): why the capture ended without being asked to, if it did.
  std::optional<std::string> EndedOnItsOwn() const { return session_->EndedOnItsOwn(); }
  // "the kernel" for a bound socket, "the packet socket" for a watch: whose drops they are.
  const char* DropsOwner() const {
    return session_->Watching() ? "the packet socket" : "the kernel";
  }

 private:
  class DiscardedLines;

  void MarkEnded();

  std::function<void()> on_ended_;
  std::mutex mutex_;
  std::condition_variable ended_signal_;
  bool ended_ = false;  // guarded by mutex_
  std::unique_ptr<DiscardedLines> no_lines_;
  std::unique_ptr<capture::CaptureSession> session_;
};

// Datagrams lost before they could be read: the kernel's drops, datagrams longer than the receive
// buffer and failed receives.
std::uint64_t DroppedDatagrams(const capture::ReceiveCounts& counts);

}  // namespace cli
