// The findings on a stream's templates, as the doctor, check and the window say them.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "netflow/templates/template_verdicts.h"

namespace netflow {
namespace {

constexpr std::int64_t kT0 = 1'718'360'130'000'000'000;
constexpr std::int64_t kSecondNs = 1'000'000'000;
constexpr std::int64_t kMinuteNs = 60 * kSecondNs;

TemplateStreamView Stream(std::uint32_t domain = 0) {
  TemplateStreamView view;
  view.stream = {.exporter = {.address = IpAddress::V4({192, 0, 2, 7}), .port = 2055},
                 .version = 10,
                 .domain = domain};
  return view;
}

// First seen and last refreshed at kT0, so a test's clock offset is also the template's age. Tests
// that need a later time set it themselves.
TemplateView Template(std::uint16_t id, TemplateKind kind,
                      TemplateState state = TemplateState::kActive) {
  TemplateView view;
  view.id = id;
  view.kind = kind;
  view.state = state;
  view.first_seen_ns = kT0;
  view.last_refreshed_ns = kT0;
  return view;
}

// Keeps the order in which JudgeTemplates returns its verdicts, so comparing with a list checks
// the order too.
std::vector<std::string> Texts(const TemplateStreamView& stream, std::int64_t now_ns) {
  std::vector<std::string> texts;
  for (const TemplateVerdict& verdict : JudgeTemplates(stream, now_ns)) {
    texts.push_back(verdict.text);
  }
  return texts;
}

TEST(TemplateVerdicts, DataWaitingSaysForHowLongAndWhyTheTemplateIsMissing) {
  struct Case {
    const char* name;
    std::vector<TemplateView> known;
    std::string why;
  };
  TemplateView withdrawn = Template(256, TemplateKind::kData, TemplateState::kWithdrawn);
  // Gone at minute 1 and judged at minute 4, hence "3 min ago", while the data has waited the full
  // 4 minutes.
  withdrawn.gone_ns = kT0 + kMinuteNs;
  TemplateView refused = Template(256, TemplateKind::kData, TemplateState::kRefused);
  // The refusal quotes this count, so it must be known even though the template itself was not
  // accepted.
  refused.defined_fields = 600;
  TemplateView expired = Template(256, TemplateKind::kData, TemplateState::kExpired);
  // Gone at minute 2 and judged at minute 4: "2 min ago". Different times for the two cases keep
  // the age of the loss apart from the age of the waiting data.
  expired.gone_ns = kT0 + 2 * kMinuteNs;
  const std::vector<Case> cases = {
      {"never seen",
       {},
       "the exporter has not sent that template since we started; its template refresh "
       "interval may be longer than your patience"},
      {"withdrawn",
       {withdrawn},
       "the exporter withdrew that template 3 min ago and has not sent it again"},
      {"expired",
       {expired},
       "that template expired 2 min ago, not sent again for longer than templates are kept"},
      {"refused",
       {refused},
       "that template was refused: 600 fields, more than a template may have"},
  };
  for (const Case& c : cases) {
    TemplateStreamView stream = Stream();
    stream.templates = c.known;
    // The waiting data is the same in each case; just what is known of template 256 changes, and
    // with it the reason after the colon.
    stream.waiting = {{.template_id = 256, .sets = 3, .bytes = 90, .oldest_ns = kT0}};
    const std::vector<TemplateVerdict> verdicts = JudgeTemplates(stream, kT0 + 4 * kMinuteNs);
    // Exactly one verdict: a template that is withdrawn, expired or refused adds no finding of its
    // own beside the waiting data.
    ASSERT_EQ(verdicts.size(), 1u) << c.name;
    EXPECT_EQ(verdicts[0].finding, TemplateFinding::kDataWaits);
    EXPECT_EQ(verdicts[0].waited_ns, 4 * kMinuteNs);
    EXPECT_EQ(verdicts[0].sets, 3u);
    EXPECT_EQ(verdicts[0].text, "data for template 256 from 192.0.2.7 has waited 4 min: " + c.why)
        << c.name;
  }
}

TEST(TemplateVerdicts, ShortWaitsAndFreshStreamsAreNotFindings) {
  TemplateStreamView stream = Stream(7);
  stream.waiting = {{.template_id = 300, .sets = 1, .bytes = 20, .oldest_ns = kT0}};
  stream.templates = {Template(400, TemplateKind::kOptions)};
  // Both conditions already hold at 29 s, data without a template and options templates alone, but
  // neither is reported yet. At 45 s both are, so their thresholds lie in between, and the waiting
  // data is named first.
  EXPECT_TRUE(Texts(stream, kT0 + 29 * kSecondNs).empty());
  EXPECT_EQ(Texts(stream, kT0 + 45 * kSecondNs),
            (std::vector<std::string>{
                "data for template 300 from 192.0.2.7 domain 7 has waited 45 s: the exporter has "
                "not sent that template since we started; its template refresh interval may be "
                "longer than your patience",
                "only options templates arrive from 192.0.2.7 domain 7 (for 45 s): without a "
                "data template no flow can be decoded"}));
  // A data template in force, even beside options ones, is no "options only".
  stream.templates.push_back(Template(256, TemplateKind::kData));
  // The waiting set would be 60 s old at the next check and a finding by itself, so it has to go
  // for the data template's effect to be seen alone.
  stream.waiting.clear();
  EXPECT_TRUE(Texts(stream, kT0 + kMinuteNs).empty());
}

TEST(TemplateVerdicts, RedefinitionsCountWithinTheLastTenMinutes) {
  TemplateStreamView stream = Stream();
  TemplateView often = Template(260, TemplateKind::kData);
  // One redefinition a minute, from minute 0 to minute 13.
  for (int i = 0; i < 14; ++i) {
    often.redefined_ns.push_back(kT0 + i * kMinuteNs);  // two of them before the window
  }
  often.redefinitions = 14;
  TemplateView twice = Template(261, TemplateKind::kData);
  // A second template redefined just twice, which must not be reported at either time judged
  // below.
  twice.redefined_ns = {kT0 + 12 * kMinuteNs, kT0 + 13 * kMinuteNs};
  twice.redefinitions = 2;
  stream.templates = {often, twice};
  // At minute 21 the window starts at minute 11. Template 260 has the times 11, 12 and 13 in it,
  // which makes three and a finding; template 261 has 12 and 13, and two are too few.
  EXPECT_EQ(Texts(stream, kT0 + 21 * kMinuteNs),
            (std::vector<std::string>{
                "template 260 from 192.0.2.7 was redefined 3 times in 10 min: two exporters may "
                "share this address and domain, and records are read with whichever definition "
                "came last"}));
  // At minute 13 the window reaches back to minute 3, and the time exactly ten minutes old still
  // counts: 3 to 13 are 11 redefinitions.
  const std::vector<TemplateVerdict> verdicts = JudgeTemplates(stream, kT0 + 13 * kMinuteNs);
  ASSERT_EQ(verdicts.size(), 1u);
  EXPECT_EQ(verdicts[0].redefinitions, 11u);
  EXPECT_NE(verdicts[0].text.find(" was redefined 11 times in 10 min"), std::string::npos);

  // Only the latest times are kept: when every kept one is recent, there may have been more.
  stream.templates[0].redefined_ns.erase(stream.templates[0].redefined_ns.begin(),
                                         stream.templates[0].redefined_ns.begin() + 3);
  // The erased entries were minutes 0, 1 and 2, so the 11 times left all lie in the window while
  // the total says 500. Some of the 489 without a time may be recent too, so the text can only
  // give a lower bound. Before, times older than the window were on the list and the count was
  // exact.
  stream.templates[0].redefinitions = 500;
  EXPECT_NE(JudgeTemplates(stream, kT0 + 13 * kMinuteNs)[0].text.find(
                " was redefined at least 11 times in 10 min"),
            std::string::npos);
}

// Waits are rounded down to one whole unit: 3599 s is 59 min and not 1 h, and 50 hours are 2 d
// with the two spare hours dropped. A negative wait, as from a clock set back, reads as 0 s.
TEST(TemplateVerdicts, WaitTexts) {
  const std::vector<std::pair<std::int64_t, std::string>> cases = {{0, "0 s"},
                                                                   {59 * kSecondNs, "59 s"},
                                                                   {60 * kSecondNs, "1 min"},
                                                                   {3599 * kSecondNs, "59 min"},
                                                                   {3600 * kSecondNs, "1 h"},
                                                                   {50 * 3600 * kSecondNs, "2 d"},
                                                                   {-5, "0 s"}};
  for (const auto& [ns, text] : cases) {
    EXPECT_EQ(WaitText(ns), text) << ns;
  }
}

}  // namespace
}  // namespace netflow
