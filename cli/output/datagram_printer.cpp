/*
 * Translates the command's output options into report options once, at construction, then passes
 * each datagram with the long-lived decoder to the report. The report pushes finished lines into a
 * small sink, which appends them to the caller's string with the chosen line end. Nothing is
 * written to a descriptor here.
 */
#include "cli/output/datagram_printer.h"

#include <string_view>

#include "timetext/date_time.h"

namespace cli {
namespace {

netflow::ReportOptions ReportOptionsOf(const OutputOptions& options, bool feeds_figures) {
  netflow::ReportOptions report;
  report.export_delay = feeds_figures;
  report.view = options.flows ? netflow::ReportMode::Flow : netflow::ReportMode::Packet;
  report.fields = options.all_fields ? netflow::JsonFields::kAll : netflow::JsonFields::kDefault;
  // Each value is mapped by name, so the command's enums and the report's need not share an order
  // or numbering.
  switch (options.format) {
    case OutputFormat::kText:
      report.format = netflow::OutputFormat::kText;
      break;
    case OutputFormat::kCsv:
      report.format = netflow::OutputFormat::kCsv;
      break;
    case OutputFormat::kJson:
      report.format = netflow::OutputFormat::kJson;
      break;
  }
  switch (options.time) {
    case TimeMode::kLocale:
      report.time = netflow::TimeMode::kLocale;
      break;
    case TimeMode::kIso:
      report.time = netflow::TimeMode::kIso;
      break;
    case TimeMode::kUtc:
      report.time = netflow::TimeMode::kUtc;
      break;
  }
  return report;
}

// Appends each line with the chosen line end.
class EndedLines final : public netflow::LineSink {
 public:
  // Keeps a view and a reference, not copies: both strings must outlive the sink, which Print
  // ensures by making it anew for each call.
  EndedLines(std::string_view line_end, std::string& out) : line_end_(line_end), out_(out) {}

  void Push(std::string_view line) override {
    out_ += line;
    out_ += line_end_;
  }
  // Head and tail form one line, so the line end follows only the tail.
  void PushJoined(std::string_view head, std::string_view tail) override {
    out_ += head;
    out_ += tail;
    out_ += line_end_;
  }

 private:
  std::string_view line_end_;
  std::string& out_;
};

}  // namespace

DatagramPrinter::DatagramPrinter(const OutputOptions& options, bool feeds_figures)
    : line_end_(options.crlf ? "\r\n" : "\n"),
      report_(ReportOptionsOf(options, feeds_figures),
              netflow::DateTimeFormat::FromCurrentLocale()) {}

std::string DatagramPrinter::HeaderLine() const {
  const std::optional<std::string_view> header = report_.HeaderLine();
  // Without a header the result is wholly empty, with no lone line end that would show as a blank
  // first line.
  return header ? std::string(*header) + line_end_ : std::string();
}

netflow::DatagramSummary DatagramPrinter::Print(const capture::ReceivedDatagram& datagram,
                                                std::string& out) {
  EndedLines lines(line_end_, out);
  return report_.Report(decoder_, datagram.sender, datagram.bytes, datagram.receive_time_ns, lines);
}

std::unique_ptr<DatagramPrinter> MakeDatagramPrinter(const OutputOptions& options,
                                                     bool feeds_figures) {
  return std::make_unique<DatagramPrinter>(options, feeds_figures);
}

}  // namespace cli
