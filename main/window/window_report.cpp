#include "main/window/window_report.h"

#include <chrono>
#include <utility>

#include "capture/udp_server.h"
#include "text/line_sink.h"

namespace {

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
                          netflow::LineSink& sink) {
  const netflow::LocalDateTime t = clock_.Now();  // the handling time, read before any line
  const std::int64_t receive_ns = UtcNanosecondsNow();
  lines_.Begin(t, &clock_, sink);
  // The flow lines are made while the decoder hands over the records, and end quietly on an error.
  const netflow::DatagramSummary summary =
      decoder_->Decode(from.Peer, datagram, receive_ns, lines_);
  figures_->Feed(from.Peer, summary, datagram, receive_ns);
  if (mode_ == netflow::ReportMode::Packet) {
    // A datagram whose line fails still arrived: the figures have counted it already.
    lines_.WritePacketLine(summary.header, from.Peer.address);
  }
}
