#include "main/window/window_report.h"

#include <utility>

#include "capture/listener/received_datagram.h"
#include "text/line_sink.h"

WindowReport::WindowReport(const netflow::DateTimeFormat& format, netflow::ReportMode mode,
                           std::shared_ptr<figures::ExporterFigures> figures,
                           std::shared_ptr<SharedDecoder> decoder)
    : mode_(mode),
      figures_(std::move(figures)),
      decoder_(std::move(decoder)),
      lines_(format, mode) {}

void WindowReport::Report(const capture::ReceivedDatagram& datagram, netflow::LineSink& sink) {
  const netflow::LocalDateTime t = clock_.Now();  // the handling time, read before any line
  lines_.Begin(t, &clock_, sink);
  // The flow lines are made while the decoder hands over the records, and end quietly on an error.
  const netflow::DatagramSummary summary =
      decoder_->Decode(datagram.sender, datagram.bytes, datagram.receive_time_ns, lines_);
  figures_->Feed(datagram.sender, summary, datagram.bytes, datagram.receive_time_ns);
  if (mode_ == netflow::ReportMode::Packet) {
    // A datagram whose line fails still arrived: the figures have counted it already.
    lines_.WritePacketLine(summary.header, datagram.sender.address);
  }
}
