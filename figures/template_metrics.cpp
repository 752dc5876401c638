/*
 * Writes the state of the decoder's templates as Prometheus metrics. RenderTemplateMetrics opens
 * one family at a time and walks all streams for each, because the text format keeps a family's
 * samples together. The Family helper serves the families with one value per stream and gets that
 * value from a function passed in; the first family has a sample per template kind and so loops by
 * itself. StreamLabels gives a stream the same labels in each family, which lets queries join
 * them.
 */
#include "figures/template_metrics.h"

#include <functional>
#include <numeric>

#include "figures/prometheus_exposition.h"
#include "netflow/model/exporter_address.h"

namespace figures {
namespace {

using netflow::TemplateStreamView;

// Version 0 marks an sFlow stream and is written as sflow5; the others appear as their number, so
// 9 becomes "9".
Labels StreamLabels(const netflow::TemplateStream& stream) {
  return {{"exporter", netflow::AddressText(stream.exporter.address)},
          {"port", std::to_string(stream.exporter.port)},
          {"domain", std::to_string(stream.domain)},
          {"version", stream.version == 0 ? "sflow5" : std::to_string(stream.version)}};
}

// Templates in a state other than kActive stay in the list but are not counted, so the result can
// be lower than the list's size.
std::uint64_t Active(const TemplateStreamView& stream, netflow::TemplateKind kind) {
  std::uint64_t count = 0;
  for (const netflow::TemplateView& view : stream.templates) {
    count += view.kind == kind && view.state == netflow::TemplateState::kActive ? 1 : 0;
  }
  return count;
}

// The field is a pointer to member, so one function serves both counters. The 64-bit starting
// value matters: accumulate keeps its sum in that type, and a plain 0 would make it int.
template <class Field>
std::uint64_t Sum(const TemplateStreamView& stream, Field field) {
  return std::accumulate(
      stream.templates.begin(), stream.templates.end(), std::uint64_t{0},
      [&](std::uint64_t sum, const netflow::TemplateView& view) { return sum + view.*field; });
}

// Streams without templates or held sets (v5 and sFlow, known for their sampling) have no series.
bool HasTemplates(const TemplateStreamView& stream) {
  // Held sets alone are enough, so a stream whose templates have not arrived still shows what is
  // waiting.
  return !stream.templates.empty() || !stream.waiting.empty();
}

using StreamValue = std::function<std::string(const TemplateStreamView&)>;

void Family(Exposition& out, std::span<const TemplateStreamView> streams, const char* name,
            const char* type, const char* help, const StreamValue& value) {
  out.Family(name, type, help);
  for (const TemplateStreamView& stream : streams) {
    if (HasTemplates(stream)) {
      out.Sample(StreamLabels(stream.stream), value(stream));
    }
  }
}

}  // namespace

std::string RenderTemplateMetrics(std::span<const TemplateStreamView> streams,
                                  std::int64_t now_ns) {
  Exposition out;
  out.Family("ambrel_templates", "gauge", "Templates in force, by kind (data or options).");
  for (const TemplateStreamView& stream : streams) {
    if (!HasTemplates(stream)) {
      continue;
    }
    // Both kinds are written even at zero, so a series drops to 0 instead of vanishing while the
    // stream still has templates or held sets.
    for (const auto kind : {netflow::TemplateKind::kData, netflow::TemplateKind::kOptions}) {
      Labels labels = StreamLabels(stream.stream);
      labels.emplace_back("kind", kind == netflow::TemplateKind::kData ? "data" : "options");
      out.Sample(labels, std::to_string(Active(stream, kind)));
    }
  }
  Family(out, streams, "ambrel_template_waiting_sets", "gauge",
         "Data sets held until their template arrives.", [](const TemplateStreamView& stream) {
           std::uint64_t sets = 0;
           for (const netflow::WaitingView& waiting : stream.waiting) {
             // One entry can stand for several sets, so the sets are added up, not the entries.
             sets += waiting.sets;
           }
           return std::to_string(sets);
         });
  Family(out, streams, "ambrel_template_waiting_oldest_seconds", "gauge",
         "How long the oldest held data set has waited for its template; 0 when none waits.",
         [now_ns](const TemplateStreamView& stream) {
           // Starting from 0 covers a stream with nothing waiting and keeps the wait from going
           // negative. Entries held since 20 s and 45 s give 30 s at a now of 50 s.
           std::int64_t oldest = 0;
           for (const netflow::WaitingView& waiting : stream.waiting) {
             oldest = std::max(oldest, now_ns - waiting.oldest_ns);
           }
           return Seconds(oldest);
         });
  // Gauges: they sum over the templates still remembered, whose history goes with age.
  Family(out, streams, "ambrel_template_redefinitions", "gauge",
         "Times the stream's remembered templates were defined again with other fields.",
         [](const TemplateStreamView& stream) {
           return std::to_string(Sum(stream, &netflow::TemplateView::redefinitions));
         });
  Family(out, streams, "ambrel_template_withdrawals", "gauge",
         "Times the exporter withdrew the stream's remembered templates.",
         [](const TemplateStreamView& stream) {
           return std::to_string(Sum(stream, &netflow::TemplateView::withdrawals));
         });
  return out.Take();
}

}  // namespace figures
