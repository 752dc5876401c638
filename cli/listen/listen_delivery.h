#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>

#include "capture/listener/received_datagram.h"
#include "cli/listen/listen_observer.h"
#include "cli/output/datagram_printer.h"
#include "cli/output/line_output.h"

namespace cli {

// What listen does with each datagram on the thread that makes the lines: count it, show it to the
// observer, print its lines. Once the --count limit is reached or the output fails, it takes no
// more and calls on_done once, so the main thread can stop the capture.
class ListenDelivery {
 public:
  ListenDelivery(DatagramPrinter& printer, LineOutput& output, ListenObserver* observer,
                 std::optional<std::uint64_t> limit, std::function<void()> on_done)
      : printer_(printer),
        output_(output),
        observer_(observer),
        limit_(limit),
        on_done_(std::move(on_done)) {}

  // That thread. Never throws: a failure is kept for RethrowFailure.
  void Handle(const capture::ReceivedDatagram& datagram) noexcept;
  // That thread, after each batch and when it is due: writes lines that have waited long enough;
  // returns when it is due next.
  LineOutput::Clock::time_point Tick() noexcept;
  // That thread, once every datagram has been handled: writes what is left.
  void End() noexcept;

  // Any thread: moves the decoder's clock on to now_utc_ns, so what is too old expires while no
  // datagram comes, and shows the observer the decoder. Never waits for the output.
  void ExpireByClock(std::int64_t now_utc_ns);
  // Any thread.
  std::uint64_t Delivered() const { return delivered_.load(std::memory_order_relaxed); }
  // Of `received` datagrams, those it would print (up to --count) whose lines are not written.
  std::uint64_t NotWritten(std::uint64_t received) const;
  // After the listener has ended: the output's failure, if it failed.
  void RethrowFailure() const;

 private:
  void Finish() noexcept;
  void Fail() noexcept;

  DatagramPrinter& printer_;
  LineOutput& output_;
  ListenObserver* observer_;
  std::optional<std::uint64_t> limit_;
  std::function<void()> on_done_;
  std::mutex decoder_mutex_;  // the printer's decoder, between that thread and ExpireByClock
  bool done_ = false;         // that thread only
  std::exception_ptr failure_;
  std::atomic<std::uint64_t> delivered_ = 0;
};

}  // namespace cli
