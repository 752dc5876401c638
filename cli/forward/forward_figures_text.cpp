/*
 * Renders the per-destination counts as an aligned table, as Prometheus counters and as failure
 * lines for a person to read. Each function goes over the rows in the order given and builds its
 * text from nothing else, so the caller decides order and moment.
 */
#include "cli/forward/forward_figures_text.h"

#include <vector>

#include "figures/figure_text.h"
#include "figures/prometheus_text.h"
#include "figures/text_table.h"

namespace cli {
namespace {

// Appends one metric with a sample per row; `count` is a pointer to member, so the same code
// serves the forwarded and the failed counts.
void AppendFamily(std::string& text, const char* name, const char* help,
                  std::span<const ForwardFigures> figures, std::uint64_t ForwardFigures::*count) {
  // HELP and TYPE come once, ahead of the samples: the format wants a metric's lines together,
  // which is why the rows are gone over once per metric.
  text += std::string("# HELP ") + name + " " + help + "\n# TYPE " + name + " counter\n";
  for (const ForwardFigures& row : figures) {
    // Escaping keeps a quote or backslash in a value from breaking the label. A row without a
    // prefix gives from="", not the table's "all".
    text += std::string(name) + "{destination=\"" + figures::EscapeLabelValue(row.destination) +
            "\",from=\"" + figures::EscapeLabelValue(row.only_from) + "\"} " +
            std::to_string(row.*count) + "\n";
  }
}

}  // namespace

std::string ForwardTableText(std::span<const ForwardFigures> figures, bool keep_source) {
  std::vector<std::vector<std::string>> rows;
  for (const ForwardFigures& row : figures) {
    rows.push_back({row.destination, row.only_from.empty() ? "all" : row.only_from,
                    keep_source ? "exporter's" : "this host", figures::GroupedText(row.forwarded),
                    figures::GroupedText(row.failed)});
  }
  return figures::RenderTable({{"forwarded to"},
                               {"exporters"},
                               {"source"},
                               {"forwarded", figures::Align::kRight},
                               {"failed", figures::Align::kRight}},
                              rows);
}

std::string ForwardPrometheusText(std::span<const ForwardFigures> figures) {
  std::string text;
  AppendFamily(text, "ambrel_forwarded_datagrams_total",
               "Copies of received datagrams sent to a --forward destination.", figures,
               &ForwardFigures::forwarded);
  AppendFamily(text, "ambrel_forward_failed_datagrams_total",
               "Copies of received datagrams not sent to a --forward destination (send buffer "
               "full, refused, forwarding too far behind, or an exporter address of the other IP "
               "version to keep).",
               figures, &ForwardFigures::failed);
  return text;
}

std::string ForwardFailureText(std::span<const ForwardFigures> figures) {
  std::string text;
  for (const ForwardFigures& row : figures) {
    // Destinations without failures get no line, so an empty result means that no copy failed.
    if (row.failed > 0) {
      text += "ambrel: forwarding to " + row.destination + ": " +
              figures::GroupedText(row.forwarded) + " datagrams forwarded, " +
              figures::GroupedText(row.failed) + " failed\n";
    }
  }
  return text;
}

}  // namespace cli
