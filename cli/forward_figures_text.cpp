/*
 * Formats one set of forwarding counts for three readers: a table for people, counters for
 * Prometheus, and a closing message about failures. The table and the message group the digits of
 * their numbers, while the Prometheus samples carry plain ones that a scraper can parse. The
 * functions keep no state, and each returns a new string.
 */
#include "cli/forward_figures_text.h"

#include <vector>

#include "health/figure_text.h"
#include "health/prometheus_text.h"
#include "health/text_table.h"

namespace cli {
namespace {

void AppendFamily(std::string& text, const char* name, const char* help,
                  std::span<const ForwardFigures> figures, std::uint64_t ForwardFigures::*count) {
  // Written even when there are no rows, so the metric is then announced without samples.
  text += std::string("# HELP ") + name + " " + help + "\n# TYPE " + name + " counter\n";
  for (const ForwardFigures& row : figures) {
    text += std::string(name) + "{destination=\"" + health::EscapeLabelValue(row.destination) +
            "\",from=\"" + health::EscapeLabelValue(row.only_from) + "\"} " +
            std::to_string(row.*count) + "\n";
  }
}

}  // namespace

std::string ForwardTableText(std::span<const ForwardFigures> figures, bool keep_source) {
  std::vector<std::vector<std::string>> rows;
  for (const ForwardFigures& row : figures) {
    // The cells must follow the order of the column headings passed to RenderTable below.
    // keep_source applies to the whole table, so the source cell is the same in each row.
    rows.push_back({row.destination, row.only_from.empty() ? "all" : row.only_from,
                    keep_source ? "exporter's" : "this host", health::GroupedText(row.forwarded),
                    health::GroupedText(row.failed)});
  }
  return health::RenderTable({{"forwarded to"},
                              {"exporters"},
                              {"source"},
                              {"forwarded", health::Align::kRight},
                              {"failed", health::Align::kRight}},
                             rows);
}

std::string ForwardPrometheusText(std::span<const ForwardFigures> figures) {
  std::string text;
  AppendFamily(text, "ambrel_forwarded_datagrams_total",
               "Copies of received datagrams sent to a --forward destination.", figures,
               &ForwardFigures::forwarded);
  AppendFamily(text, "ambrel_forward_failed_datagrams_total",
               "Copies of received datagrams the system did not take for a --forward destination "
               "(send buffer full, refused, or no IPv4 exporter address to keep).",
               figures, &ForwardFigures::failed);
  return text;
}

std::string ForwardFailureText(std::span<const ForwardFigures> figures) {
  std::string text;
  for (const ForwardFigures& row : figures) {
    // One failed copy is enough for a line, which also gives the forwarded count to show the
    // failures in proportion.
    if (row.failed > 0) {
      text += "ambrel: forwarding to " + row.destination + ": " +
              health::GroupedText(row.forwarded) + " datagrams forwarded, " +
              health::GroupedText(row.failed) + " failed\n";
    }
  }
  return text;
}

}  // namespace cli
