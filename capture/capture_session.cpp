/*
 * Runs one capture from start to end: the report turns each datagram into lines on the listener
 * thread, and LimitedSink gathers them and hands them on in one batch. The datagrams come either
 * from a server that binds the port or from a watcher that reads it through packet sockets, and
 * watching_ tells the other methods which of the two to ask. A line that would pass the limit
 * marks the sink full, and the listener is then asked to stop. The closing message can be read
 * once Ended() holds.
 */
#include "capture/capture_session.h"

#include <unistd.h>

#include <cmath>
#include <stdexcept>
#include <utility>
#include <vector>

#include "log/line_handover.h"

namespace capture {

// Passes lines on while they fit under the limit, and counts them. Listener thread only, except
// the figures, which the owner reads once the listener has ended.
class CaptureSession::LimitedSink final : public LineSink {
 public:
  LimitedSink(LineSink& sink, std::size_t limit_bytes) : sink_(sink), limit_(limit_bytes) {}

  // Holds the line until the datagram's report is done (Deliver): one hand-over per datagram.
  void Push(std::string line) override {
    const std::size_t cost = line.size() + kLineOverheadBytes;
    // stored_ never passes limit_, so the subtraction cannot wrap. With a limit of 100 and 80
    // stored, a 10-byte line costs 22 and is refused, as only 20 are left. full_ then stays set,
    // so a shorter line that would still fit is refused too and the log ends without a gap.
    if (full_ || cost > limit_ - stored_) {
      full_ = true;
      return;
    }
    text_bytes_ += line.size() + kLineBreakBytes;
    batch_.push_back(std::move(line));
    stored_ += cost;
    ++lines_;
  }

  // Passes the datagram's lines on; returns how many.
  std::uint64_t Deliver() {
    const std::uint64_t count = batch_.size();
    sink_.PushAll(batch_);
    batch_.clear();
    return count;
  }
  bool Full() const { return full_; }
  std::uint64_t Lines() const { return lines_; }
  // The log's text as Save Log writes it: each line and its CR LF, without the index.
  std::uint64_t TextBytes() const { return text_bytes_; }

 private:
  static constexpr std::size_t kLineBreakBytes = 2;

  LineSink& sink_;
  const std::size_t limit_;
  std::size_t stored_ = 0;
  std::uint64_t lines_ = 0;
  std::uint64_t text_bytes_ = 0;
  std::vector<std::string> batch_;  // keeps its capacity from datagram to datagram
  bool full_ = false;
};

CaptureSession::CaptureSession(const Options& options, std::unique_ptr<DatagramReport> report,
                               LineSink& sink, std::function<void()> on_ended)
    : report_(std::move(report)),
      sink_(std::make_unique<LimitedSink>(sink, options.log_limit_bytes)),
      on_ended_(std::move(on_ended)) {
  if (options.watch) {
    StartWatching(options);
    return;
  }
  UdpBinding& binding = server_.AddBinding();
  binding.IP = options.address;
  binding.Port = options.port;
  server_.SetReceiveBufferBytes(options.receive_buffer_bytes);
  server_.SetBatchPause(options.batch_pause);
  // The handlers and settings are in place before SetActive(true) starts the listening, so the
  // first datagram already finds them.
  server_.SetOnUDPRead([this](UdpServer&, const ReceivedDatagram& datagram, const UdpBinding&) {
    OnDatagram(datagram);
  });
  server_.SetOnListenerEnded([this] {
    if (on_ended_) {
      on_ended_();
    }
  });
  server_.SetActive(true);
  receive_buffer_granted_ =
      server_.ReceiveBufferBytes() / 2;  // see UdpSocket::ReceiveBufferGranted
}

void CaptureSession::StartWatching(const Options& options) {
  // Port 0 lets the kernel choose when binding, but a watched port must be known beforehand. The
  // check also keeps the cast to 16 bits from changing the number.
  if (options.port < 1 || options.port > 65535) {
    throw std::invalid_argument("a port to watch is from 1 to 65535");
  }
  const auto port = static_cast<std::uint16_t>(options.port);
  std::vector<PacketSocket> sockets =
      PacketSocket::Open({.port = port,
                          .address = options.address,
                          .interface_name = options.interface_name,
                          .receive_buffer_bytes = options.receive_buffer_bytes});
  // Read here because the sockets are moved into the watcher below.
  receive_buffer_granted_ = sockets.front().ReceiveBufferBytes() / 2;
  watched_port_ = port;
  watcher_ = std::make_unique<PacketWatcher>(
      std::move(sockets), port, watch_counters_,
      [this](const ReceivedDatagram& datagram) { OnDatagram(datagram); },
      [this](const std::string& reason) {
        watch_end_reason_ = reason;
        // Set before on_ended_ runs, so that an owner woken by it finds Ended() true.
        watch_ended_.store(true);
        if (on_ended_) {
          on_ended_();
        }
      },
      options.batch_pause);
  watching_ = watcher_.get();
  watcher_->Start();  // only now: the listener thread reads watching_
}

CaptureSession::~CaptureSession() {
  // The watcher is stopped and joined by its member's destructor, which runs first.
  server_.SetActive(false);
}

void CaptureSession::OnDatagram(const ReceivedDatagram& datagram) {
  if (sink_->Full()) {
    return;  // the stop is on its way; nothing more fits
  }
  try {
    report_->Report(datagram, *sink_);
  } catch (...) {
    DeliverAndStopWhenFull();  // the lines made before the failure stay; a full log still stops
    throw;
  }
  DeliverAndStopWhenFull();
}

void CaptureSession::DeliverAndStopWhenFull() {
  const std::uint64_t lines = sink_->Deliver();
  if (watching_ != nullptr) {
    watch_counters_.CountLines(lines);
  } else {
    server_.CountLines(lines);
  }
  if (sink_->Full()) {
    // Set before the stop is requested, so that the flag is already there for EndedOnItsOwn when
    // the listener has ended.
    log_full_.store(true);
    // This runs on the listener thread, which cannot wait for its own end, so the stop is only
    // requested.
    BeginStop();
  }
}

void CaptureSession::BeginStop() {
  if (watching_ != nullptr) {
    watching_->RequestStop();
  } else {
    server_.BeginDeactivate();
  }
}

void CaptureSession::ServeLinesUntilEnded(LineHandover& handover,
                                          const std::function<void()>& take_lines) {
  BeginStop();
  const auto ended = [this] { return Ended(); };
  // The listener may be waiting for its lines to be taken, so the owner goes on taking them
  // instead of simply waiting for the end.
  while (!ended()) {
    take_lines();
    handover.WaitForLinesOr(ended);
  }
  // Lines may have arrived between the last take and the end of the listener; this fetches them.
  take_lines();
}

bool CaptureSession::Ended() const {
  return watching_ != nullptr ? watch_ended_.load() : server_.ListenerEnded();
}

std::string DecimalText(std::uint64_t number) {
  return std::to_string(number);
}

std::optional<std::string> CaptureSession::EndedOnItsOwn(const NumberText& number_text) const {
  // The sink's figures and the end reason are plain members the listener writes, so they are read
  // only after this check.
  if (!Ended()) {
    return std::nullopt;
  }
  // A full log is reported ahead of any end reason.
  if (log_full_.load()) {
    constexpr double kMebibyte = 1024.0 * 1024.0;
    // Rounded to the nearest whole number: 1,572,864 bytes are 1.5 MiB and show as 2.
    const auto mebibytes = static_cast<std::uint64_t>(
        std::llround(static_cast<double>(sink_->TextBytes()) / kMebibyte));
    return "The log is full (" + number_text(sink_->Lines()) + " lines, " + number_text(mebibytes) +
           " MiB). The capture was stopped; save the log and start again.";
  }
  const std::string reason = watching_ != nullptr ? watch_end_reason_ : server_.EndReason();
  // No reason means that the capture was stopped on request, so there is nothing to tell the user.
  if (reason.empty()) {
    return std::nullopt;
  }
  return "The capture stopped: " + reason + ".";
}

ReceiveCounts CaptureSession::Counts() const {
  ReceiveCounts counts = watching_ != nullptr ? watch_counters_.Snapshot() : server_.Counts();
  counts.receive_buffer_bytes = static_cast<std::uint64_t>(receive_buffer_granted_);
  return counts;
}

std::uint16_t CaptureSession::BoundPort() const {
  return watching_ != nullptr ? watched_port_ : server_.BoundPort();
}

int CaptureSession::ReceiveBufferBytes() const {
  // The stored figure is half of the socket's in both modes, so it is doubled to match what the
  // server reports.
  return watching_ != nullptr ? receive_buffer_granted_ * 2 : server_.ReceiveBufferBytes();
}

bool CaptureSession::Watching() const {
  return watching_ != nullptr;
}

std::size_t DefaultLogLimitBytes() {
  const long pages = ::sysconf(_SC_PHYS_PAGES);
  const long page_size = ::sysconf(_SC_PAGE_SIZE);
  if (pages <= 0 || page_size <= 0) {
    // sysconf gives -1 when it cannot tell; the log then has no practical limit.
    return SIZE_MAX;
  }
  // Dividing before multiplying keeps the product small: 4,194,304 pages of 4,096 bytes (16 GiB)
  // give 1,048,576 pages, or 4 GiB.
  return static_cast<std::size_t>(pages) / 4 * static_cast<std::size_t>(page_size);
}

}  // namespace capture
