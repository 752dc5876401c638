#include "main/window/figures_report.h"

#include <chrono>
#include <utility>

#include "capture/udp_server.h"
#include "netflow/record_sink.h"

FiguresReport::FiguresReport(std::unique_ptr<capture::DatagramReport> lines,
                             std::shared_ptr<figures::ExporterFigures> figures,
                             std::shared_ptr<SharedDecoder> decoder)
    : lines_(std::move(lines)), figures_(std::move(figures)), decoder_(std::move(decoder)) {}

void FiguresReport::Report(std::span<const std::uint8_t> datagram, const capture::UdpBinding& from,
                           LineSink& sink) {
  try {
    lines_->Report(datagram, from, sink);
  } catch (...) {
    // A datagram whose line failed still arrived: the figures count it all the same.
    Feed(datagram, from);
    throw;
  }
  Feed(datagram, from);
}

void FiguresReport::Feed(std::span<const std::uint8_t> datagram, const capture::UdpBinding& from) {
  const std::int64_t receive_ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                      std::chrono::system_clock::now().time_since_epoch())
                                      .count();
  netflow::RecordCounting counting;
  const netflow::DatagramSummary summary =
      decoder_->Decode(from.Peer, datagram, receive_ns, counting);
  figures_->Feed(from.Peer, summary, datagram, receive_ns);
}
