#pragma once

#include <cstdint>
#include <memory>

#include "capture/datagram_report.h"
#include "figures/exporter_figures.h"
#include "main/window/shared_decoder.h"
#include "report/window_lines.h"
#include "timetext/local_clock.h"

// The window's report of each received datagram, as `ambrel listen` makes its own: one decode,
// whose records give the log lines (stamped with the local date and time of the moment each is
// made) and whose summary feeds the exporters' health figures, on the listener thread. The
// decoder is shared with the Exporters window, which reads its templates.
class WindowReport final : public capture::DatagramReport {
 public:
  WindowReport(const netflow::DateTimeFormat& format, netflow::ReportMode mode,
               std::shared_ptr<figures::ExporterFigures> figures,
               std::shared_ptr<SharedDecoder> decoder);

  void Report(const capture::ReceivedDatagram& datagram, netflow::LineSink& sink) override;

 private:
  const netflow::ReportMode mode_;
  std::shared_ptr<figures::ExporterFigures> figures_;
  std::shared_ptr<SharedDecoder> decoder_;
  // The listener thread's own:
  netflow::LocalClock clock_;
  netflow::WindowLines lines_;
};
