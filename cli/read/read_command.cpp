/*
 * Prints the datagrams of a capture through a printer into buffered output, collecting figures on
 * the way. Once the output is finished, it builds the closing text from those figures and from the
 * decoder inside the same printer: the statistics table first, then the data sets still waiting,
 * then the templates. The printer must therefore outlive the read.
 */
#include "cli/read/read_command.h"

#include <algorithm>
#include <memory>
#include <stdexcept>

#include "capture/ip_udp/link_layer_udp.h"
#include "cli/listen/listen_figures.h"
#include "cli/listen/templates_text.h"
#include "cli/listen/waiting_sets_text.h"
#include "cli/output/datagram_printer.h"
#include "cli/output/line_output.h"
#include "cli/read/capture_file.h"
#include "cli/read/captured_datagrams.h"
#include "figures/exporter_figures.h"
#include "figures/stats_table.h"

namespace cli {
namespace {

std::string Counted(std::uint64_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

// The figures of what was read, as listen --stats keeps them, timed by the capture.
struct ReadFigures {
  figures::ExporterFigures figures;
  std::int64_t last_frame_ns = 0;
  std::uint64_t bytes = 0;
};

void PrintDatagrams(CaptureFile& capture, const ReadOptions& options, DatagramPrinter& printer,
                    LineOutput& output, ReadCounts& counts, ReadFigures& figures) {
  ForEachCapturedDatagram(
      capture, options.port, counts, [&](const capture::ReceivedDatagram& datagram) {
        const netflow::DatagramSummary summary = printer.Print(datagram, output.Buffer());
        output.LinesAdded();
        // Frames may be stored out of time order, so the latest time is kept: 5, 9, 7 leaves 9.
        // This stands outside the stats test because the templates text uses it too.
        figures.last_frame_ns = std::max(figures.last_frame_ns, datagram.receive_time_ns);
        if (options.stats) {
          figures.figures.Feed(datagram.sender, summary, datagram.bytes, datagram.receive_time_ns);
          figures.bytes += datagram.bytes.size();
        }
      });
}

}  // namespace

std::string SkippedText(const ReadCounts& counts) {
  std::string text;
  if (counts.fragments > 0) {
    text = Counted(counts.fragments, "IP fragment", "IP fragments");
  }
  if (counts.truncated > 0) {
    // The joining word is added only after a fragment count: 0 fragments and 1 truncated frame
    // give "skipped 1 truncated frame".
    text += text.empty() ? "" : " and ";
    text += Counted(counts.truncated, "truncated frame", "truncated frames");
  }
  return text.empty() ? text : "skipped " + text;
}

bool NothingDecodable(const ReadCounts& counts) {
  // udp includes datagrams to every port, so a port filter that matches nothing does not make this
  // true.
  return counts.udp == 0 && counts.fragments + counts.truncated > 0;
}

ReadCounts RunRead(const ReadOptions& options) {
  const std::unique_ptr<DatagramPrinter> printer =
      MakeDatagramPrinter(options.output, options.stats);
  CaptureFile capture(options.file);
  // Tested before the output is opened, so a capture of an unsupported link type fails without a
  // header line being written.
  if (!capture::IsReadableLinkType(capture.LinkType())) {
    throw std::runtime_error("cannot read capture " + options.file + ": link type " +
                             capture.LinkTypeName() + " is not supported");
  }
  LineOutput output(options.output.file);
  output.Buffer() += printer->HeaderLine();
  ReadCounts counts;
  ReadFigures figures;
  try {
    PrintDatagrams(capture, options, *printer, output, counts, figures);
  } catch (...) {
    output.Flush();  // what was read before the damage is still worth having
    throw;
  }
  output.Finish();
  if (options.stats) {
    figures::FiguresSnapshot snapshot = figures.figures.Snapshot(figures.last_frame_ns);
    // The limit figures belong to the printer's decoder, not to the exporter figures, so they are
    // filled in before the table is rendered.
    snapshot.decoder = printer->Decoder().LimitFigures();
    // A capture has no socket of its own: the row counts what was read, and no loss.
    counts.closing = figures::RenderStatsTable(
        snapshot, {.datagrams = counts.datagrams, .bytes = figures.bytes, .capture_file = true});
  }
  counts.closing += WaitingSetsText(printer->Decoder().Waiting());
  if (options.templates) {
    // As of the capture's last frame, as the figures are: waits are measured on its clock.
    const std::int64_t now_ns = figures.last_frame_ns;
    const auto views = printer->Decoder().TemplateViews();
    counts.closing += options.output.format == OutputFormat::kJson ? TemplatesJson(views, now_ns)
                                                                   : TemplatesText(views, now_ns);
  }
  return counts;
}

}  // namespace cli
