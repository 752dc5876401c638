#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "netflow/flow_decoder.h"
#include "netflow/model/exporter_address.h"
#include "report/flow_report.h"
#include "report/window_lines.h"
#include "tests/support/line_list.h"

namespace test_support {

// The window's lines of datagrams as its listener makes them, the figures aside: each datagram
// decoded once by the run's own decoder, its records handed to WindowLines, its packet line made
// from what the decode found.
class WindowLinesRun {
 public:
  WindowLinesRun(const netflow::DateTimeFormat& format, netflow::ReportMode mode)
      : mode_(mode), lines_(format, mode) {}

  // The datagram's lines into out, all stamped with t, or with clock's time where one is given.
  netflow::DatagramSummary Report(std::span<const std::uint8_t> datagram,
                                  const netflow::ExporterAddress& sender, netflow::LocalDateTime t,
                                  netflow::LineSink& out, netflow::LocalClock* clock = nullptr);
  // The bodies of the datagram's lines handled at t: each line without its stamp and comma.
  std::vector<std::string> Bodies(std::span<const std::uint8_t> datagram,
                                  const netflow::ExporterAddress& sender, netflow::LocalDateTime t);

 private:
  netflow::ReportMode mode_;
  netflow::FlowDecoder decoder_;
  netflow::WindowLines lines_;
  std::int64_t receive_ns_ = 1'718'360'130'000'000'000;  // moves on with every datagram
};

}  // namespace test_support
