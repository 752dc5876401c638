/*
 * Puts one load through the real window and reports what came out. Run sets the form's controls
 * and starts the capture, a second thread sends the datagrams while this one runs the event loop,
 * and then the log gets time to fill before the capture is stopped and its lines are counted.
 * CheckBox1Click serves both to start and to stop, so each call must find the form in the state
 * the previous one left.
 */
#include "window_load_run.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEventLoop>
#include <QObject>
#include <QString>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <exception>
#include <functional>
#include <stdexcept>
#include <stop_token>
#include <thread>

#include "main/logview/log_view.h"
#include "main/widgets/spin_edit.h"
#include "main/window/form1.h"
#include "resident_memory.h"
#include "tools/load_sender.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// After the sender is done, the log counts as complete once no line came for this long.
constexpr auto kQuietAfterSending = 300ms;
// Bounds the wait even when lines keep trickling in.
constexpr auto kMostDrainTime = 15s;

// Runs the event loop, as the program's own would, until done() holds or the time is up.
bool RunEventLoopUntil(const std::function<bool()>& done, Clock::duration limit,
                       std::chrono::milliseconds poll) {
  if (done()) {
    return true;
  }
  // The deadline is checked only when the poll timer fires, so the wait can overrun it by a poll
  // interval or by whatever keeps the loop busy.
  const Clock::time_point deadline = Clock::now() + limit;
  QEventLoop loop;
  QTimer check;
  QObject::connect(&check, &QTimer::timeout, &loop, [&] {
    if (done() || Clock::now() >= deadline) {
      loop.quit();
    }
  });
  check.start(poll);
  loop.exec();
  // Asked once more, so that a condition that came true right at the deadline still counts.
  return done();
}

Clock::duration SendingTimeLimit(double datagrams_per_second, std::uint64_t datagrams) {
  const std::chrono::duration<double> planned(static_cast<double>(datagrams) /
                                              datagrams_per_second);
  // Three times the planned time plus 5 s: 10,000 datagrams at 1,000 a second are planned for 10 s
  // and get 35 s. The rate must be above zero.
  return std::chrono::duration_cast<Clock::duration>(3 * planned) + 5s;
}

}  // namespace

WindowLoadRunner::WindowLoadRunner(TForm1& form) : form_(form), probe_(form.Memo1->viewport()) {}

LoadOutcome WindowLoadRunner::Run(const ViewUnderLoad& view, double datagrams_per_second,
                                  std::uint64_t datagrams) {
  StartCapture(view);
  LoadOutcome outcome;
  outcome.datagrams_asked = datagrams;
  outcome.receive_buffer_bytes = form_.UDPServer->ReceiveBufferBytes();
  // Read before the probe starts, so that the time spent trimming the heap does not show up as a
  // timer gap.
  outcome.resident_before = ResidentBytes();
  const nf5::LoadOptions options{.port = form_.UDPServer->BoundPort(),
                                 .datagrams = datagrams,
                                 .records_per_datagram = view.records_per_datagram,
                                 .rate = datagrams_per_second};
  nf5::LoadResult sent;
  std::exception_ptr send_error;
  std::atomic<bool> sending_done = false;
  probe_.Start();
  {
    // The sender writes sent and send_error without a lock; they may be read only after this
    // block, whose end joins the thread.
    std::jthread sender([&](std::stop_token stop) {
      try {
        sent = nf5::SendNetflowLoad(options, std::move(stop));
      } catch (...) {
        // An exception leaving the thread's function would terminate the process, so it is carried
        // over and rethrown on the calling thread.
        send_error = std::current_exception();
      }
      sending_done = true;
    });
    if (!RunEventLoopUntil([&] { return sending_done.load(); },
                           SendingTimeLimit(datagrams_per_second, datagrams), 5ms)) {
      sender.request_stop();  // counts as a failed rate: fewer datagrams than asked
    }
  }
  // The probe ends before the wait for the last lines, so its figures leave that wait out.
  outcome.ui = probe_.Stop();
  if (send_error) {
    form_.CheckBox1Click();
    std::rethrow_exception(send_error);
  }
  outcome.datagrams_sent = sent.datagrams;
  outcome.sent_per_second = sent.DatagramsPerSecond();
  // Based on what was sent, not on what was asked: 100 datagrams of 30 lines make 3,000.
  outcome.lines_expected = sent.datagrams * static_cast<std::uint64_t>(view.lines_per_datagram);
  WaitForLines(outcome.lines_expected);
  form_.CheckBox1Click();  // Stop: every line handed over is in the log afterwards
  outcome.lines_logged = LoggedLines();
  outcome.resident_after = ResidentBytes();
  return outcome;
}

void WindowLoadRunner::StartCapture(const ViewUnderLoad& view) {
  form_.CheckBox2->setChecked(view.flow);
  // Port 0 leaves the choice to the kernel; Run reads the chosen port back for the sender.
  form_.JvSpinEdit1->SetValue(0);
  const int loopback = form_.ComboBox1->findText(QStringLiteral("127.0.0.1"));
  form_.ComboBox1->setCurrentIndex(std::max(loopback, 0));  // else "Any"
  form_.CheckBox1Click();
  if (!form_.UDPServer) {
    throw std::runtime_error("the capture did not start");
  }
}

void WindowLoadRunner::WaitForLines(std::uint64_t expected) {
  std::uint64_t last_count = LoggedLines();
  Clock::time_point last_change = Clock::now();
  // Ends on the full count, on a quiet spell or on the time limit. The result is not needed,
  // because Run counts the lines again after the stop.
  RunEventLoopUntil(
      [&] {
        const std::uint64_t count = LoggedLines();
        const Clock::time_point now = Clock::now();
        if (count != last_count) {
          last_count = count;
          last_change = now;
        }
        return count >= expected || now - last_change >= kQuietAfterSending;
      },
      kMostDrainTime, 20ms);
}

std::uint64_t WindowLoadRunner::LoggedLines() {
  const std::size_t lines = form_.Memo1->LineCount();
  // The count is unsigned, so an empty log must give 0 here instead of wrapping round.
  return lines > 0 ? lines - 1 : 0;  // the header line
}
