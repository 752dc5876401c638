#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "capture/datagram_report.h"
#include "capture/packet_watcher.h"
#include "capture/receive_counters.h"
#include "capture/udp_server.h"
#include "log/line_sink.h"

class LineHandover;

namespace capture {

// A number in plain decimal digits.
std::string DecimalText(std::uint64_t number);

// One capture, from Start to its end: the UDP server on one address and port, the report that
// turns each datagram into lines, the sink the lines go to, the receive counts, and the two ways
// a capture ends on its own (the listener failed, or the log would outgrow its limit).
//
// Made and destroyed on one thread (the owner's); the report and the sink run on the listener
// thread. Stopping comes in halves so that an owner that serves the sink can keep serving it
// while the listener ends: BeginStop(), then ServeLinesUntilEnded().
class CaptureSession {
 public:
  struct Options {
    std::string address = "0.0.0.0";  // dotted quad; "0.0.0.0": every local IPv4 address
    int port = 0;                     // 0: the kernel chooses
    int receive_buffer_bytes = UdpServer::kReceiveBufferBytes;  // asked of the kernel
    std::chrono::microseconds batch_pause{0};                   // see UdpListener
    // The lines' storage may grow to this many bytes (each line's bytes plus its index entry);
    // the line that would pass it ends the capture instead, as "the log is full".
    std::size_t log_limit_bytes = SIZE_MAX;
    // Watch the port through packet sockets instead of binding it, while another program holds
    // it (needs CAP_NET_RAW); on this interface only, or every one when empty.
    bool watch = false;
    std::string interface_name = {};
  };

  // Storage a line takes in the log beyond its own bytes: its entry in the line index.
  static constexpr std::size_t kLineOverheadBytes = 12;

  // Binds and starts listening. Throws EIdCouldNotBindSocket, or std::system_error when no socket
  // or thread can be had; nothing is left running then. Watching, throws EWatchNeedsCapability
  // or std::invalid_argument (an unknown interface) instead of EIdCouldNotBindSocket. on_ended runs
  // on the listener thread as its last action, however the capture ended (it must not wait for the
  // owner).
  CaptureSession(const Options& options, std::unique_ptr<DatagramReport> report, LineSink& sink,
                 std::function<void()> on_ended = {});
  // Stops and waits for the listener: call ServeLinesUntilEnded() first if the listener may be
  // waiting for the owner to take lines.
  ~CaptureSession();
  CaptureSession(const CaptureSession&) = delete;
  CaptureSession& operator=(const CaptureSession&) = delete;

  // Asks the listener to end and wakes it, without waiting. No datagram is reported after it.
  void BeginStop();
  // Takes the hand-over's lines with take_lines until the listener has ended, waiting for lines
  // in between; afterwards no line of this capture can arrive. Runs BeginStop() first.
  void ServeLinesUntilEnded(LineHandover& handover, const std::function<void()>& take_lines);
  bool Ended() const;
  // Writes a figure of a message: plain digits by default, a window groups them as its locale does.
  using NumberText = std::function<std::string(std::uint64_t)>;
  // Once Ended(): the message for the user when the capture ended on its own, or nothing when it
  // was stopped. "The log is full (<lines> lines, <size> MiB). ..." (the size of the log's text
  // as saved) or "The capture stopped: <reason>."
  std::optional<std::string> EndedOnItsOwn(const NumberText& number_text = DecimalText) const;

  ReceiveCounts Counts() const;  // any thread
  std::uint16_t BoundPort() const;
  int ReceiveBufferBytes() const;
  bool Watching() const;  // the port is watched, not bound

 private:
  class LimitedSink;

  void OnDatagram(const ReceivedDatagram& datagram);
  void DeliverAndStopWhenFull();
  void StartWatching(const Options& options);

  std::unique_ptr<DatagramReport> report_;
  std::unique_ptr<LimitedSink> sink_;
  std::function<void()> on_ended_;
  std::atomic<bool> log_full_ = false;
  int receive_buffer_granted_ = 0;  // set once the socket is bound
  // Last: the listener it runs uses everything above, so it is stopped before they go.
  UdpServer server_;
  // When watching instead: the port, the counts, and how the watcher ended (the reason is written
  // before `watch_ended_` turns true).
  std::uint16_t watched_port_ = 0;
  ReceiveCounters watch_counters_;
  std::string watch_end_reason_;
  std::atomic<bool> watch_ended_ = false;
  // watcher_'s, set once before it starts: what the threads read, never the owning pointer,
  // which only its destruction changes.
  PacketWatcher* watching_ = nullptr;
  std::unique_ptr<PacketWatcher>
      watcher_;  // last of all, for the same reason; set before it starts
};

// A quarter of the physical memory: the log's default limit.
std::size_t DefaultLogLimitBytes();

}  // namespace capture
