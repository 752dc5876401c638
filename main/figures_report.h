#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "capture/datagram_report.h"
#include "health/exporter_figures.h"

// The window's report with the exporters' health figures beside it: the log lines first, then
// the datagram's header goes into the figures, on the listener thread.
class FiguresReport final : public capture::DatagramReport {
 public:
  FiguresReport(std::unique_ptr<capture::DatagramReport> lines,
                std::shared_ptr<health::ExporterFigures> figures);

  void Report(std::span<const std::uint8_t> datagram, const capture::UdpBinding& from,
              LineSink& sink) override;

 private:
  void Feed(std::span<const std::uint8_t> datagram, const capture::UdpBinding& from);

  std::unique_ptr<capture::DatagramReport> lines_;
  std::shared_ptr<health::ExporterFigures> figures_;
};
