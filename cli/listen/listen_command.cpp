#include "cli/listen/listen_command.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <optional>
#include <string>

#include "cli/command_line/exit_status.h"
#include "cli/forward/datagram_relay.h"
#include "cli/listen/listen_delivery.h"
#include "cli/listen/live_receiver.h"
#include "cli/output/datagram_printer.h"
#include "cli/output/line_output.h"
#include "cli/output/status_line.h"
#include "cli/output/stop_waiter.h"
#include "cli/output/utc_clock.h"
#include "figures/figure_text.h"
#include "posix/write_all.h"
#include "text/printable_text.h"

namespace cli {
namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kTickInterval = std::chrono::milliseconds(250);
// How long the output may take what is left once the capture is to end. Together with stopping
// the capture, well under the 2 s a stop signal may take, however stuck the output is.
constexpr auto kOutputGrace = std::chrono::milliseconds(1500);

// Ticks the observer and the status line until the delivery is done, the deadline passes or a
// stop signal comes.
class ListenLoop {
 public:
  ListenLoop(StopWaiter& waiter, ListenDelivery& delivery,
             const capture::DatagramReceiver& receiver, ListenObserver* observer,
             StatusLine& status)
      : waiter_(waiter),
        delivery_(delivery),
        receiver_(receiver),
        observer_(observer),
        status_(status) {}

  void Run(std::optional<Clock::time_point> deadline) {
    for (;;) {
      const Clock::time_point now = Clock::now();
      if (deadline && now >= *deadline) {
        return;
      }
      const auto next_tick =
          std::min(now + kTickInterval, deadline.value_or(Clock::time_point::max()));
      const auto wait = std::chrono::ceil<std::chrono::milliseconds>(next_tick - now);
      if (waiter_.WaitFor(wait) != StopWaiter::Outcome::kTimedOut) {
        return;
      }
      Tick(Clock::now());
    }
  }

 private:
  void Tick(Clock::time_point now) {
    // The decoder's expiry and the waiting sets shown move with the clock, not only with datagrams.
    delivery_.ExpireByClock(UtcNanosecondsNow());
    std::string text;
    if (observer_ != nullptr) {
      const std::string report = observer_->OnTick(now, receiver_.Counts());
      if (!report.empty()) {
        status_.Erase();
        posix::WriteAll(STDERR_FILENO, report);
      }
      text = observer_->StatusText();
    }
    const std::uint64_t delivered = delivery_.Delivered();
    if (text.empty()) {
      text = DatagramRateText(delivered, previous_count_, now - previous_tick_);
    }
    previous_count_ = delivered;
    previous_tick_ = now;
    status_.Refresh(text, now);
  }

  StopWaiter& waiter_;
  ListenDelivery& delivery_;
  const capture::DatagramReceiver& receiver_;
  ListenObserver* observer_;
  StatusLine& status_;
  std::uint64_t previous_count_ = 0;
  Clock::time_point previous_tick_ = Clock::now();
};

std::optional<Clock::time_point> Deadline(const ListenOptions& options) {
  if (!options.duration_seconds) {
    return std::nullopt;
  }
  return Clock::now() + std::chrono::duration_cast<Clock::duration>(
                            std::chrono::duration<double>(*options.duration_seconds));
}

void Say(const std::string& message) {
  posix::WriteAll(STDERR_FILENO, "ambrel: " + netflow::PrintableText(message) + "\n");
}

void ReportDrops(const capture::ReceiveCounts& counts, const char* drops_owner) {
  if (const std::uint64_t dropped = DroppedDatagrams(counts); dropped > 0) {
    Say(std::to_string(counts.datagrams) + " datagrams received, " + std::to_string(dropped) +
        " dropped (" + std::to_string(counts.kernel_drops) + " by " + drops_owner + ", " +
        std::to_string(counts.too_long) + " too long, " + std::to_string(counts.receive_errors) +
        " receive errors)");
  }
}

// The output took nothing more within the grace: the relay's thread is stuck in a write that
// nothing interrupts, and it still uses the printer, the output and the observer on RunListen's
// stack. Unwinding would wait for it, so the process ends here, after saying what was lost.
[[noreturn]] void EndWithOutputStuck(const capture::DatagramReceiver& receiver,
                                     std::uint64_t not_written) {
  try {
    ReportDrops(receiver.Counts(), DropsOwner(receiver));
    Say(figures::GroupedText(not_written) +
        " datagrams received but not written: the output did not take them");
  } catch (const std::exception&) {
    // Standard error is gone as well: the exit status still tells.
  }
  std::_Exit(kExitFailure);
}

// Quiet when all went well; otherwise says what was lost and why the capture ended early.
int ReportEnd(const capture::DatagramReceiver& receiver) {
  ReportDrops(receiver.Counts(), DropsOwner(receiver));
  if (const std::optional<std::string> reason = receiver.EndedOnItsOwn()) {
    Say(*reason);
    return kExitFailure;
  }
  return kExitSuccess;
}

// Asked for a size and given less: the kernel caps SO_RCVBUF at net.core.rmem_max unless the
// process may force it. The default asks quietly, as many machines cap it.
void WarnOfSmallerBuffer(const ListenOptions& options, const capture::ReceiveCounts& counts) {
  if (!options.receive_buffer_bytes ||
      counts.receive_buffer_bytes >= static_cast<std::uint64_t>(*options.receive_buffer_bytes)) {
    return;
  }
  Say("the kernel granted a receive buffer of " + std::to_string(counts.receive_buffer_bytes) +
      " bytes of the " + std::to_string(*options.receive_buffer_bytes) +
      " asked: raise net.core.rmem_max, or run with CAP_NET_ADMIN");
}

}  // namespace

int RunListen(const ListenOptions& options, ListenObserver* observer,
              DatagramForwarder* forwarder) {
  const std::unique_ptr<DatagramPrinter> printer =
      MakeDatagramPrinter(options.output, observer != nullptr);
  LineOutput output(options.output.file, options.line_buffered);
  // The status shares no terminal with the report lines.
  StatusLine status(STDERR_FILENO, ::isatty(STDERR_FILENO) == 1 && !output.IsTerminal());
  StopWaiter waiter;  // before the listener thread, which inherits its signal mask
  if (observer != nullptr) {
    posix::WriteAll(STDERR_FILENO, observer->OnStart());
  }
  if (forwarder != nullptr) {
    posix::WriteAll(STDERR_FILENO, forwarder->StartText());
  }
  ListenDelivery delivery(*printer, output, observer, options.count, [&] { waiter.Wake(); });
  output.Buffer() += printer->HeaderLine();
  output.LinesAdded(0);

  // Lines are made and written on the relay's thread, so the listener only receives.
  DatagramRelay relay(
      {.handle = [&](const capture::ReceivedDatagram& datagram) { delivery.Handle(datagram); },
       .tick = [&] { return delivery.Tick(); },
       .end = [&] { delivery.End(); }});
  capture::DatagramReceiver receiver(
      LiveReceiverOptions(options.bind, options.port, options.receive_buffer_bytes, options.watch),
      [&](capture::DatagramReceiver&, const capture::ReceivedDatagram& datagram) {
        // The copies are handed over before the datagram waits for its lines: no format delays
        // them.
        if (forwarder != nullptr) {
          forwarder->Forward(datagram);
        }
        relay.Push(datagram);
      },
      [&] { waiter.Wake(); });
  WarnOfSmallerBuffer(options, receiver.Counts());
  ListenLoop(waiter, delivery, receiver, observer, status).Run(Deadline(options));
  const Clock::time_point give_up_at = Clock::now() + kOutputGrace;
  relay.GiveUpAt(give_up_at);  // a listener waiting for room in the queue waits no longer
  receiver.Stop();
  if (forwarder != nullptr) {
    forwarder->Finish();  // the copies handed over are sent or counted before the figures
  }
  if (!relay.FinishBy(give_up_at)) {  // everything received is written, or the output is stuck
    status.Erase();
    EndWithOutputStuck(receiver, delivery.NotWritten(relay.Pushed()));
  }
  status.Erase();
  if (observer != nullptr) {
    posix::WriteAll(STDERR_FILENO, observer->OnEnd(receiver.Counts(), printer->Decoder()));
  }
  if (forwarder != nullptr) {
    posix::WriteAll(STDERR_FILENO, forwarder->EndText());
  }
  delivery.RethrowFailure();
  output.Finish();
  return ReportEnd(receiver);
}

}  // namespace cli
