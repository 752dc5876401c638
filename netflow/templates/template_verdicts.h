#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "netflow/templates/template_view.h"

namespace netflow {

enum class TemplateFinding {
  kDataWaits,       // data sets wait for a template
  kOnlyOptions,     // templates arrive, but options templates only
  kRedefinedOften,  // one template id changes its fields again and again
};

struct TemplateVerdict {
  TemplateFinding finding = TemplateFinding::kDataWaits;
  TemplateStream stream;
  std::uint16_t template_id = 0;    // kDataWaits, kRedefinedOften
  std::int64_t waited_ns = 0;       // kDataWaits: the oldest set's wait
  std::size_t sets = 0;             // kDataWaits: sets held for the template
  std::uint64_t redefinitions = 0;  // kRedefinedOften: within the window
  std::string text;                 // one sentence, no full stop
};

struct TemplateVerdictLimits {
  // Data waits a little after any start, until the exporter's next template refresh; shorter
  // waits are said only by the waiting sets themselves.
  std::int64_t min_wait_ns = std::int64_t{30} * 1'000'000'000;
  std::int64_t redefinition_window_ns = std::int64_t{600} * 1'000'000'000;
  std::uint64_t redefinitions = 3;  // within the window, to be worth saying
};

// What is wrong with the stream's templates at now_ns, worst first: waiting data, then an
// exporter sending options templates only, then templates redefined often. Empty when all is
// well. Texts as: "data for template 256 from 192.0.2.7 has waited 4 min: the exporter has not
// sent that template since we started; its template refresh interval may be longer than your
// patience", "only options templates arrive from 192.0.2.7: ...", "template 260 from 192.0.2.7
// was redefined 12 times in 10 min: ...".
std::vector<TemplateVerdict> JudgeTemplates(const TemplateStreamView& stream, std::int64_t now_ns,
                                            const TemplateVerdictLimits& limits = {});
std::vector<TemplateVerdict> JudgeTemplates(std::span<const TemplateStreamView> streams,
                                            std::int64_t now_ns,
                                            const TemplateVerdictLimits& limits = {});

// "data_waits", "only_options", "redefined_often".
std::string_view TemplateFindingName(TemplateFinding finding);

// A wait or window at a glance: "45 s", "4 min", "2 h", "3 d" (whole units, rounded down).
std::string WaitText(std::int64_t ns);

}  // namespace netflow
