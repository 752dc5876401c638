#pragma once

#include <memory>

#include "capture/datagram_report.h"
#include "figures/exporter_figures.h"
#include "main/window/shared_decoder.h"

// The window's report with the exporters' health figures beside it: the log lines first, then
// the datagram goes into the figures with what the decoder found in it (IPFIX states no record
// count in its header), on the listener thread. The decoder is shared with the Exporters window,
// which reads its templates.
class FiguresReport final : public capture::DatagramReport {
 public:
  FiguresReport(std::unique_ptr<capture::DatagramReport> lines,
                std::shared_ptr<figures::ExporterFigures> figures,
                std::shared_ptr<SharedDecoder> decoder);

  void Report(const capture::ReceivedDatagram& datagram, LineSink& sink) override;

 private:
  void Feed(const capture::ReceivedDatagram& datagram);

  std::unique_ptr<capture::DatagramReport> lines_;
  std::shared_ptr<figures::ExporterFigures> figures_;
  std::shared_ptr<SharedDecoder> decoder_;
};
