#include "cli/datagram_printer.h"

#include <stdexcept>

#include "cli/window_line_printer.h"

namespace cli {

std::unique_ptr<DatagramPrinter> MakeDatagramPrinter(const OutputOptions& options) {
  if (options.format != OutputFormat::kText || options.time != TimeMode::kLocale) {
    throw std::runtime_error("this ambrel prints only --format text --time locale for now");
  }
  const netflow::ReportMode mode =
      options.flows ? netflow::ReportMode::Flow : netflow::ReportMode::Packet;
  return std::make_unique<WindowLinePrinter>(mode, netflow::DateTimeFormat::FromCurrentLocale(),
                                             options.crlf ? "\r\n" : "\n");
}

}  // namespace cli
