#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "cli/command_line/options.h"
#include "netflow/templates/template_verdicts.h"

namespace cli {

// Monitoring plugin exit statuses.
enum class CheckStatus { kOk = 0, kWarning = 1, kCritical = 2, kUnknown = 3 };

// What arrived during a check.
struct CheckFigures {
  std::uint64_t datagrams = 0;        // from the sender asked for, or from anyone
  std::vector<std::string> senders;   // of those, each once, in order of first arrival
  std::set<std::uint16_t> versions;   // their NetFlow/IPFIX version fields
  bool sflow = false;                 // some were sFlow v5 datagrams (not in `versions`)
  std::uint64_t other_datagrams = 0;  // from senders other than --from
  std::vector<std::string> other_senders;
  double seconds = 0;                    // how long the check listened
  std::optional<std::uint64_t> dropped;  // by the system; none when not counted
  std::uint64_t lost = 0;                // exports missing by their sequence numbers
  double loss_percent = 0;               // of those expected
  // With --templates: what the decoder made of the templates at the end.
  std::uint64_t templates = 0;      // in force, over all streams
  std::uint64_t waiting_sets = 0;   // data sets still waiting for their template
  std::int64_t oldest_wait_ns = 0;  // the longest of their waits
  std::vector<netflow::TemplateVerdict> template_verdicts;
};

struct CheckVerdict {
  CheckStatus status = CheckStatus::kUnknown;
  std::string line;  // "AMBREL OK - ...", no line end
};

// CRITICAL when nothing (from --from) arrived, or with --templates when data waited for its
// template as long as --template-wait; WARNING when datagrams arrived but the system dropped
// some, their rate stayed below --min-rate, the loss by sequence numbers went above --max-loss,
// or with --templates a template verdict was found; OK otherwise.
CheckVerdict JudgeCheck(const CheckFigures& figures, const CheckOptions& options);

// UNKNOWN: the check could not be made.
CheckVerdict UnknownCheck(const std::string& reason);

// How many datagrams settle a check early: with --min-rate, enough to reach the rate over the
// whole wait; otherwise the first one.
std::uint64_t DatagramsThatSettle(const CheckOptions& options);

}  // namespace cli
