#pragma once

#include <string>
#include <string_view>

#include "cli/datagram_printer.h"
#include "netflow/datagram_report.h"
#include "netflow/date_time.h"

namespace cli {

// The window's own log lines (packet or flow view, date-times in the user's locale), stamped
// with each datagram's receive time instead of the time of printing.
class WindowLinePrinter final : public DatagramPrinter {
 public:
  WindowLinePrinter(netflow::ReportMode mode, netflow::DateTimeFormat format,
                    std::string_view line_end);

  std::string HeaderLine() const override;
  void Print(const ReceivedDatagram& datagram, std::string& out) override;

 private:
  netflow::ReportMode mode_;
  netflow::DatagramReporter reporter_;
  netflow::LocalClock clock_;
  std::string line_end_;
};

}  // namespace cli
