/*
 * Turns template views into findings with a readable sentence each. For one stream, three judges
 * run in turn over the same view and append to one list: sets that wait too long, streams with
 * options templates only, and templates redefined too often. The overload for several streams
 * joins these lists and sorts them by finding. Nothing is remembered between calls, so a verdict
 * depends only on the views, the limits and now_ns, which must come from the same clock as the
 * times in the views.
 */
#include "netflow/templates/template_verdicts.h"

#include <algorithm>

#include "netflow/model/exporter_address.h"

namespace netflow {
namespace {

constexpr std::int64_t kSecondNs = 1'000'000'000;

// "from 192.0.2.7", with the domain where the address has more than the default one.
std::string From(const TemplateStream& stream) {
  std::string text = "from " + AddressText(stream.exporter.address);
  if (stream.domain != 0) {
    text += stream.version == 9 ? " source ID " : " domain ";
    text += std::to_string(stream.domain);
  }
  return text;
}

// Returns null when the stream has no view for the id. The pointer leads into stream.templates and
// holds only as long as that vector is left alone.
const TemplateView* Find(const TemplateStreamView& stream, std::uint16_t id) {
  const auto found = std::find_if(stream.templates.begin(), stream.templates.end(),
                                  [&](const TemplateView& view) { return view.id == id; });
  return found != stream.templates.end() ? &*found : nullptr;
}

// Why the template is not there: it never came, or it went.
std::string WhyMissing(const TemplateView* known, std::int64_t now_ns) {
  // No view and an active one get the same answer, so the switch below has only the states of a
  // template that is gone to explain.
  if (known == nullptr || known->state == TemplateState::kActive) {
    return "the exporter has not sent that template since we started; its template refresh "
           "interval may be longer than your patience";
  }
  // A template gone for 250 s gives "4 min ago", as WaitText rounds down.
  const std::string ago = WaitText(now_ns - known->gone_ns) + " ago";
  switch (known->state) {
    case TemplateState::kWithdrawn:
      return "the exporter withdrew that template " + ago + " and has not sent it again";
    case TemplateState::kExpired:
      return "that template expired " + ago +
             ", not sent again for longer than templates are "
             "kept";
    case TemplateState::kEvicted:
      return "that template was dropped " + ago + " to make room under the template limits";
    case TemplateState::kRefused:
      return "that template was refused: " + std::to_string(known->defined_fields) +
             " fields, more than a template may have";
    // Already answered above and listed only to name the state: without a default, a compiler that
    // checks switches can point out a state added later.
    case TemplateState::kActive:
      break;
  }
  return {};
}

// Gives one verdict for each template id with waiting sets, timed by the oldest of them, so newer
// sets arriving do not reset the wait.
void JudgeWaiting(const TemplateStreamView& stream, std::int64_t now_ns,
                  const TemplateVerdictLimits& limits, std::vector<TemplateVerdict>& verdicts) {
  for (const WaitingView& waiting : stream.waiting) {
    const std::int64_t waited = now_ns - waiting.oldest_ns;
    // A wait equal to the limit counts: with the default of 30 s, 29 s is passed over and 30 s is
    // reported.
    if (waited < limits.min_wait_ns) {
      continue;
    }
    TemplateVerdict verdict{.finding = TemplateFinding::kDataWaits,
                            .stream = stream.stream,
                            .template_id = waiting.template_id,
                            .waited_ns = waited,
                            .sets = waiting.sets,
                            .redefinitions = 0,
                            .text = {}};
    verdict.text = "data for template " + std::to_string(waiting.template_id) + " " +
                   From(stream.stream) + " has waited " + WaitText(waited) + ": " +
                   WhyMissing(Find(stream, waiting.template_id), now_ns);
    verdicts.push_back(std::move(verdict));
  }
}

// Gives at most one verdict for the stream. Only active templates count, so a stream whose data
// templates have all expired is judged by the options templates it still has.
void JudgeKinds(const TemplateStreamView& stream, std::int64_t now_ns,
                const TemplateVerdictLimits& limits, std::vector<TemplateVerdict>& verdicts) {
  bool options = false;
  std::int64_t first_ns = now_ns;
  for (const TemplateView& view : stream.templates) {
    if (view.state != TemplateState::kActive) {
      continue;
    }
    // One active data template is enough to clear the stream, whatever else it holds.
    if (view.kind == TemplateKind::kData) {
      return;
    }
    options = true;
    // Finds the earliest sighting: options templates first seen 40 s and 10 s ago give 40 s. A
    // first_seen_ns of 0 means unknown and counts as now; taken as a time, it would win the
    // minimum and make the wait absurdly long.
    first_ns = std::min(first_ns, view.first_seen_ns != 0 ? view.first_seen_ns : now_ns);
  }
  // Right after a start the data templates may simply be next.
  if (!options || now_ns - first_ns < limits.min_wait_ns) {
    return;
  }
  verdicts.push_back({.finding = TemplateFinding::kOnlyOptions,
                      .stream = stream.stream,
                      .template_id = 0,
                      .waited_ns = 0,
                      .sets = 0,
                      .redefinitions = 0,
                      .text = "only options templates arrive " + From(stream.stream) + " (for " +
                              WaitText(now_ns - first_ns) +
                              "): without a data template no flow can be decoded"});
}

// Counts the kept redefinition times that fall within the window. The template's state is not
// looked at, so one that has since gone can still be reported.
void JudgeRedefinitions(const TemplateStreamView& stream, std::int64_t now_ns,
                        const TemplateVerdictLimits& limits,
                        std::vector<TemplateVerdict>& verdicts) {
  for (const TemplateView& view : stream.templates) {
    // Times 700, 500, 200 and 10 s ago give 3 in the default window of 600 s, which just reaches
    // the default limit of 3.
    const auto recent = static_cast<std::uint64_t>(std::count_if(
        view.redefined_ns.begin(), view.redefined_ns.end(),
        [&](std::int64_t at) { return now_ns - at <= limits.redefinition_window_ns; }));
    // A limit of 0 is treated as 1; otherwise each template never redefined would be reported as
    // redefined 0 times.
    if (recent < std::max<std::uint64_t>(limits.redefinitions, 1)) {
      continue;
    }
    // Only the latest times are kept: when all of them fall in the window, there may be more.
    const bool all_kept = recent == view.redefined_ns.size() && view.redefinitions > recent;
    // With 64 times kept of 90 redefinitions and all 64 in the window, the text says "at least 64
    // times". Once the oldest kept time lies outside the window, the count is exact, as the
    // forgotten ones are older still.
    verdicts.push_back(
        {.finding = TemplateFinding::kRedefinedOften,
         .stream = stream.stream,
         .template_id = view.id,
         .waited_ns = 0,
         .sets = 0,
         .redefinitions = recent,
         .text = "template " + std::to_string(view.id) + " " + From(stream.stream) +
                 " was redefined " + (all_kept ? "at least " : "") + std::to_string(recent) +
                 " times in " + WaitText(limits.redefinition_window_ns) +
                 ": two exporters may share this address and domain, and records are read "
                 "with whichever definition came last"});
  }
}

}  // namespace

// The judges run in the order of the TemplateFinding enumerators, so one stream's verdicts come
// out worst first without sorting.
std::vector<TemplateVerdict> JudgeTemplates(const TemplateStreamView& stream, std::int64_t now_ns,
                                            const TemplateVerdictLimits& limits) {
  std::vector<TemplateVerdict> verdicts;
  JudgeWaiting(stream, now_ns, limits, verdicts);
  JudgeKinds(stream, now_ns, limits, verdicts);
  JudgeRedefinitions(stream, now_ns, limits, verdicts);
  return verdicts;
}

std::vector<TemplateVerdict> JudgeTemplates(std::span<const TemplateStreamView> streams,
                                            std::int64_t now_ns,
                                            const TemplateVerdictLimits& limits) {
  std::vector<TemplateVerdict> verdicts;
  for (const TemplateStreamView& stream : streams) {
    std::vector<TemplateVerdict> found = JudgeTemplates(stream, now_ns, limits);
    verdicts.insert(verdicts.end(), std::make_move_iterator(found.begin()),
                    std::make_move_iterator(found.end()));
  }
  // Compares the enumerators' values, so their order of declaration is the order of severity.
  // Being stable, the sort keeps the streams' order within a finding: A's wait, A's redefinition
  // and B's wait become A's wait, B's wait, A's redefinition.
  std::stable_sort(
      verdicts.begin(), verdicts.end(),
      [](const TemplateVerdict& a, const TemplateVerdict& b) { return a.finding < b.finding; });
  return verdicts;
}

std::string_view TemplateFindingName(TemplateFinding finding) {
  switch (finding) {
    case TemplateFinding::kDataWaits:
      return "data_waits";
    case TemplateFinding::kOnlyOptions:
      return "only_options";
    case TemplateFinding::kRedefinedOften:
      return "redefined_often";
  }
  // Reached only by a value outside the enumerators; the function still has to return something.
  return "data_waits";
}

// A negative span, from a time later than now, is shown as "0 s". Only the largest unit is kept,
// rounded down: 119 s gives "1 min", 7,199 s "1 h" and 86,400 s "1 d".
std::string WaitText(std::int64_t ns) {
  const std::int64_t seconds = std::max<std::int64_t>(ns, 0) / kSecondNs;
  if (seconds < 60) {
    return std::to_string(seconds) + " s";
  }
  if (seconds < 3600) {
    return std::to_string(seconds / 60) + " min";
  }
  if (seconds < 86400) {
    return std::to_string(seconds / 3600) + " h";
  }
  return std::to_string(seconds / 86400) + " d";
}

}  // namespace netflow
