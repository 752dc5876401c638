#include "main/window/window_report.h"

#include <chrono>
#include <string>
#include <string_view>
#include <utility>

#include "capture/udp_server.h"
#include "log/line_sink.h"
#include "report/flow_report.h"

namespace {

// Hands each finished line to the capture's sink as a string of its own.
class PushedLines final : public netflow::ReportLineSink {
 public:
  explicit PushedLines(LineSink& sink) : sink_(sink) {}
  void WriteLine(std::string_view line) override { sink_.Push(std::string(line)); }
  void WriteJoined(std::string_view head, std::string_view tail) override {
    std::string line;
    line.reserve(head.size() + tail.size());
    line += head;
    line += tail;
    sink_.Push(std::move(line));
  }

 private:
  LineSink& sink_;
};

std::int64_t UtcNanosecondsNow() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

}  // namespace

WindowReport::WindowReport(const netflow::DateTimeFormat& format, netflow::ReportMode mode,
                           std::shared_ptr<figures::ExporterFigures> figures,
                           std::shared_ptr<SharedDecoder> decoder)
    : mode_(mode),
      figures_(std::move(figures)),
      decoder_(std::move(decoder)),
      lines_(format, mode) {}

void WindowReport::Report(std::span<const std::uint8_t> datagram, const capture::UdpBinding& from,
                          LineSink& sink) {
  const netflow::LocalDateTime t = clock_.Now();  // the handling time, read before any line
  const std::int64_t receive_ns = UtcNanosecondsNow();
  PushedLines out(sink);
  lines_.Begin(t, &clock_, out);
  // The flow lines are made while the decoder hands over the records, and end quietly on an error.
  const netflow::DatagramSummary summary =
      decoder_->Decode(from.Peer, datagram, receive_ns, lines_);
  figures_->Feed(from.Peer, summary, datagram, receive_ns);
  if (mode_ == netflow::ReportMode::Packet) {
    // A datagram whose line fails still arrived: the figures have counted it already.
    lines_.WritePacketLine(summary.header, from.Peer.address);
  }
}
