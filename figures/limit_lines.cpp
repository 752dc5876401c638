/*
 * Reports in words what was dropped under each limit on kept state. LimitLines collects the lines:
 * those of the decoder, if the snapshot has one, then the sequence counters. AddLine leaves out
 * counts of zero, so an empty result means that nothing was dropped.
 */
#include "figures/limit_lines.h"

#include <cstdint>

#include "figures/exporter_state.h"
#include "figures/figure_text.h"
#include "figures/time_units.h"

namespace figures {
namespace {

std::string Minutes(std::int64_t ns) {
  // Whole minutes, rounded down: the 1,800 s of kStreamMaxIdleNs give "30 min".
  return GroupedText(static_cast<std::uint64_t>(ns / (60 * kNanosPerSecond))) + " min";
}

std::string Bytes(std::size_t bytes) {
  constexpr std::size_t kMebibyte = std::size_t{1} << 20;
  // Only exact multiples are shortened, so a limit is never misstated: 67,108,864 gives "64 MiB",
  // while one byte more is written out in bytes.
  return bytes % kMebibyte == 0 ? GroupedText(bytes / kMebibyte) + " MiB"
                                : GroupedText(bytes) + " bytes";
}

void AddLine(std::vector<std::string>& lines, const char* what, std::uint64_t count,
             const std::string& limit) {
  // Callers build the limit text before this test, so it costs the same when nothing is printed.
  if (count > 0) {
    lines.push_back(std::string(what) + ": " + GroupedText(count) + " (" + limit + ")");
  }
}

void AddDecoderLines(std::vector<std::string>& lines, const netflow::DecoderLimitFigures& decoder) {
  // The limits travel in the snapshot with the losses, so the text quotes those the decoder ran
  // with, not compiled-in defaults.
  const netflow::DecoderLimits& limits = decoder.limits;
  const netflow::DecoderLosses& losses = decoder.losses;
  AddLine(lines, "templates evicted", losses.templates.evicted,
          "limit " + GroupedText(limits.templates.per_stream) + " per exporter stream, " +
              GroupedText(limits.templates.total) + " and " +
              GroupedText(limits.templates.total_fields) + " fields in all");
  AddLine(lines, "templates expired", losses.templates.expired,
          "not defined again for " + Minutes(limits.templates.max_age_ns));
  AddLine(lines, "templates refused", losses.templates.refused,
          "more than " + GroupedText(limits.templates.fields_per_template) + " fields");
  AddLine(lines, "waiting sets evicted", losses.waiting.evicted,
          "limit " + GroupedText(limits.waiting.max_sets) + " sets, " +
              Bytes(limits.waiting.max_bytes));
  AddLine(lines, "waiting sets expired", losses.waiting.expired,
          "held for " + Minutes(limits.waiting.max_age_ns));
  AddLine(lines, "sender figures dropped", losses.exporters_forgotten,
          "limit " + GroupedText(limits.exporters) + " senders, silent for " +
              Minutes(limits.exporter_max_age_ns));
  AddLine(lines, "sender loss tallies merged", losses.loss_entries_forgotten,
          "limit " + GroupedText(limits.waiting.loss_entries) + " senders, silent for " +
              Minutes(limits.waiting.loss_max_age_ns));
}

}  // namespace

// Shared with the Prometheus output, so both report the same number.
std::uint64_t StreamsEvicted(const FiguresSnapshot& snapshot) {
  std::uint64_t evicted = 0;
  for (const ExporterRow& row : snapshot.exporters) {
    evicted += row.streams_evicted;
  }
  return evicted;
}

std::vector<std::string> LimitLines(const FiguresSnapshot& snapshot) {
  std::vector<std::string> lines;
  if (snapshot.decoder) {
    AddDecoderLines(lines, *snapshot.decoder);
  }
  // Evictions are summed over all exporters, yet the limit quoted applies to each one: "limit 64
  // per exporter, silent for 30 min".
  AddLine(lines, "sequence counters evicted", StreamsEvicted(snapshot),
          "limit " + GroupedText(ExporterState::kMaxStreams) + " per exporter, silent for " +
              Minutes(ExporterState::kStreamMaxIdleNs));
  return lines;
}

}  // namespace figures
