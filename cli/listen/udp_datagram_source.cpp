#include "cli/listen/udp_datagram_source.h"

#include <utility>

#include "capture/datagram_report.h"
#include "log/line_sink.h"

namespace cli {
namespace {

constexpr std::chrono::microseconds kBatchPause{500};

// Hands each datagram to the command, which writes its own lines.
class DeliveringReport final : public capture::DatagramReport {
 public:
  explicit DeliveringReport(UdpDatagramSource::Deliver deliver) : deliver_(std::move(deliver)) {}

  void Report(const capture::ReceivedDatagram& datagram, LineSink&) override { deliver_(datagram); }

 private:
  UdpDatagramSource::Deliver deliver_;
};

}  // namespace

// The session's lines: the commands make none through it.
class UdpDatagramSource::DiscardedLines final : public LineSink {
 public:
  void Push(std::string) override {}
};

UdpDatagramSource::UdpDatagramSource(const std::string& bind, std::uint16_t port, Deliver deliver,
                                     std::function<void()> on_ended,
                                     std::optional<int> receive_buffer_bytes,
                                     const WatchOptions& watch)
    : on_ended_(std::move(on_ended)), no_lines_(std::make_unique<DiscardedLines>()) {
  capture::CaptureSession::Options options;
  options.address = bind;
  options.port = port;
  // A collector's exports come in bursts: a short pause once the socket runs empty lets each
  // burst be read in a few batches instead of one wake-up per datagram.
  options.batch_pause = kBatchPause;
  options.receive_buffer_bytes = receive_buffer_bytes.value_or(options.receive_buffer_bytes);
  options.watch = watch.watch;
  options.interface_name = watch.interface_name;
  session_ = std::make_unique<capture::CaptureSession>(
      options, std::make_unique<DeliveringReport>(std::move(deliver)), *no_lines_,
      [this] { MarkEnded(); });
}

UdpDatagramSource::~UdpDatagramSource() = default;

void UdpDatagramSource::Stop() {
  session_->BeginStop();
  std::unique_lock lock(mutex_);
  ended_signal_.wait(lock, [this] { return ended_; });
}

void UdpDatagramSource::MarkEnded() {
  {
    const std::lock_guard lock(mutex_);
    ended_ = true;
  }
  ended_signal_.notify_all();
  if (on_ended_) {
    on_ended_();
  }
}

std::uint64_t DroppedDatagrams(const capture::ReceiveCounts& counts) {
  return counts.kernel_drops + counts.too_long + counts.receive_errors;
}

}  // namespace cli
