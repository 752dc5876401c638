/*
 * Turns the decoder's view of the templates into one check of the report. Streams and active
 * templates are counted first, as there is nothing to check unless some stream uses templates.
 * Then the texts of netflow's verdicts decide: none means a pass with the counts as evidence,
 * otherwise they are joined into the evidence of a failure.
 */
#include "doctor/template_check.h"

#include <cctype>

#include "doctor/doctor_texts.h"
#include "netflow/templates/template_verdicts.h"

namespace doctor {
namespace {

// A stream with something waiting counts even while it has no template, so that it is not left out
// of the check.
bool UsesTemplates(const netflow::TemplateStreamView& stream) {
  return !stream.templates.empty() || !stream.waiting.empty();
}

}  // namespace

std::vector<std::string> TemplateFindings(const ReceptionFacts& facts) {
  netflow::TemplateVerdictLimits limits;
  limits.min_wait_ns = 0;
  std::vector<std::string> findings;
  for (const netflow::TemplateVerdict& verdict :
       netflow::JudgeTemplates(facts.templates, facts.templates_at_ns, limits)) {
    findings.push_back(verdict.text);
  }
  return findings;
}

std::optional<DoctorCheck> CheckTemplates(const ReceptionFacts& facts) {
  std::size_t streams = 0;
  std::size_t templates = 0;
  for (const netflow::TemplateStreamView& stream : facts.templates) {
    streams += UsesTemplates(stream) ? 1 : 0;
    for (const netflow::TemplateView& view : stream.templates) {
      templates += view.state == netflow::TemplateState::kActive ? 1 : 0;
    }
  }
  if (!facts.templates_decoded || streams == 0) {
    return std::nullopt;
  }
  const std::vector<std::string> findings = TemplateFindings(facts);
  if (findings.empty()) {
    return DoctorCheck{.name = "templates",
                       .status = CheckStatus::kPass,
                       .evidence = "Every data set found its template (" +
                                   texts::Count(templates, "template") + " from " +
                                   texts::Count(streams, "stream") + ")."};
  }
  std::string evidence;
  for (const std::string& finding : findings) {
    evidence += evidence.empty() ? "" : "; ";
    evidence += finding;
  }
  // Findings "a" and "b" become "A; b." in the report. The cast to unsigned char is needed because
  // toupper is undefined for negative char values.
  evidence[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(evidence[0])));
  return DoctorCheck{.name = "templates", .status = CheckStatus::kFail, .evidence = evidence + "."};
}

}  // namespace doctor
