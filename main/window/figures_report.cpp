/*
 * Wraps another report: each datagram goes to that report first, then through the shared decoder
 * into the figures, even when the first step throws.
 */
#include "main/window/figures_report.h"

#include <utility>

#include "capture/listener/received_datagram.h"
#include "netflow/model/flow_record.h"

FiguresReport::FiguresReport(std::unique_ptr<capture::DatagramReport> lines,
                             std::shared_ptr<figures::ExporterFigures> figures,
                             std::shared_ptr<SharedDecoder> decoder)
    : lines_(std::move(lines)), figures_(std::move(figures)), decoder_(std::move(decoder)) {}

void FiguresReport::Report(const capture::ReceivedDatagram& datagram, LineSink& sink) {
  try {
    lines_->Report(datagram, sink);
  } catch (...) {
    // A datagram whose line failed still arrived: the figures count it all the same.
    Feed(datagram);
    // The caller still learns of the failed line. Should Feed throw above, its exception leaves in
    // place of this one.
    throw;
  }
  Feed(datagram);
}

void FiguresReport::Feed(const capture::ReceivedDatagram& datagram) {
  // Decode needs somewhere to put its records; only the returned summary goes on to the figures.
  netflow::RecordCounting counting;
  const netflow::DatagramSummary summary =
      decoder_->Decode(datagram.sender, datagram.bytes, datagram.receive_time_ns, counting);
  figures_->Feed(datagram.sender, summary, datagram.bytes, datagram.receive_time_ns);
}
