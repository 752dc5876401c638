/*
 * Turns the figures of a check into a status and the single line a monitoring system reads.
 * JudgeCheck first handles the case that nothing arrived, then starts from OK and raises the
 * status as drops, loss, rate and templates are tested, adding a phrase for most findings. The
 * small helpers build the parts of the line, and Verdict puts the status name before them.
 * DatagramsThatSettle serves the waiting loop instead, telling it when it may stop early.
 */
#include "cli/check/check_verdict.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "figures/figure_text.h"

namespace cli {
namespace {

constexpr std::size_t kSendersNamed = 3;

std::string Fixed(double value, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

// At most three senders are named, to keep the line short: five give "a, b, c and 2 more".
std::string Senders(const std::vector<std::string>& senders) {
  std::string text;
  for (std::size_t i = 0; i < senders.size() && i < kSendersNamed; ++i) {
    text += i == 0 ? "" : ", ";
    text += senders[i];
  }
  if (senders.size() > kSendersNamed) {
    text += " and " + std::to_string(senders.size() - kSendersNamed) + " more";
  }
  return text;
}

// The set is sorted, so 9 and 5 with sFlow give " (v5, v9, sFlow v5)". With nothing to name the
// result is empty, without brackets.
std::string Versions(const std::set<std::uint16_t>& versions, bool sflow) {
  std::string text;
  // Appended piece by piece: GCC 12 at -O3 warns falsely (-Wrestrict) about "v" + number.
  for (const std::uint16_t version : versions) {
    text += text.empty() ? "" : ", ";
    if (version == 10) {
      text += "IPFIX";
    } else {
      text += 'v';
      text += std::to_string(version);
    }
  }
  if (sflow) {
    text += text.empty() ? "sFlow v5" : ", sFlow v5";
  }
  return text.empty() ? text : " (" + text + ")";
}

std::string Drops(const std::optional<std::uint64_t>& dropped) {
  return dropped ? std::to_string(*dropped) + " dropped" : "drops not counted";
}

// A duration of 0 gives the rate 0 instead of a division by zero.
double Rate(const CheckFigures& figures) {
  return figures.seconds > 0 ? static_cast<double>(figures.datagrams) / figures.seconds : 0;
}

// Performance data follows the bar as label=value pairs. Figures that were not counted or not
// asked for are left out, so that a missing drop count does not read as 0.
std::string PerformanceData(const CheckFigures& figures, const CheckOptions& options) {
  std::string data =
      " | datagrams=" + std::to_string(figures.datagrams) + " rate=" + Fixed(Rate(figures), 2);
  if (figures.dropped) {
    data += " dropped=" + std::to_string(*figures.dropped);
  }
  if (options.max_loss_percent) {
    data += " loss=" + Fixed(figures.loss_percent, 2) + "%";
  }
  if (options.templates) {
    // The fields after a value are its warning and critical limits. The warning one is empty here:
    // a wait of 2.5 s against a limit of 60 s reads "oldest_wait=2.5s;;60.0".
    data += " templates=" + std::to_string(figures.templates) +
            " waiting_sets=" + std::to_string(figures.waiting_sets) +
            " oldest_wait=" + Fixed(static_cast<double>(figures.oldest_wait_ns) / 1e9, 1) + "s;;" +
            Fixed(options.template_wait_seconds, 1);
  }
  return data;
}

std::string Nothing(const CheckFigures& figures, const CheckOptions& options) {
  std::string text = "no datagrams";
  if (options.from) {
    text += " from " + *options.from;
  }
  text += " on " + options.bind + ":" + std::to_string(options.port) + " in " +
          Fixed(figures.seconds, 1) + " s";
  if (figures.other_datagrams > 0) {
    text += " (" + figures::CountText(figures.other_datagrams, "datagram", "datagrams") +
            " from other senders: " + Senders(figures.other_senders) + ")";
  }
  return text;
}

std::string Arrived(const CheckFigures& figures) {
  return figures::CountText(figures.datagrams, "datagram", "datagrams") + " from " +
         Senders(figures.senders) + Versions(figures.versions, figures.sflow) + " in " +
         Fixed(figures.seconds, 1) + " s, " + Drops(figures.dropped);
}

CheckVerdict Verdict(CheckStatus status, const std::string& text) {
  // Indexed by the number of the status, so the order must match CheckStatus.
  static constexpr const char* kNames[] = {"OK", "WARNING", "CRITICAL", "UNKNOWN"};
  return {status, std::string("AMBREL ") + kNames[static_cast<int>(status)] + " - " + text};
}

}  // namespace

CheckVerdict JudgeCheck(const CheckFigures& figures, const CheckOptions& options) {
  // This comes first because the later tests mean nothing without datagrams: drops, rate and loss
  // are not judged here.
  if (figures.datagrams == 0) {
    return Verdict(CheckStatus::kCritical,
                   Nothing(figures, options) + PerformanceData(figures, options));
  }
  std::string text = Arrived(figures);
  CheckStatus status = CheckStatus::kOk;
  // Drops that were not counted are taken as 0 and raise no warning; the text says "drops not
  // counted" instead.
  if (figures.dropped.value_or(0) > 0) {
    status = CheckStatus::kWarning;
  }
  // Only a loss above the maximum warns; one equal to it passes. The rate below is treated alike:
  // meeting the minimum is enough.
  if (options.max_loss_percent && figures.loss_percent > *options.max_loss_percent) {
    status = CheckStatus::kWarning;
    text += ", " + Fixed(figures.loss_percent, 2) + "% lost by sequence numbers is above the " +
            "maximum of " + Fixed(*options.max_loss_percent, 2) + "%";
  }
  if (options.min_rate && Rate(figures) < *options.min_rate) {
    status = CheckStatus::kWarning;
    text += ", " + Fixed(Rate(figures), 2) + "/s is below the minimum of " +
            Fixed(*options.min_rate, 2) + "/s";
  }
  if (options.templates && !figures.template_verdicts.empty()) {
    // The worst first; the others are counted, as the plugin line is one line.
    const auto& verdicts = figures.template_verdicts;
    // The tests above assign WARNING outright, which is right only because nothing before them can
    // be CRITICAL. This block can set CRITICAL, so it has to stay last.
    status = std::max(status, CheckStatus::kWarning);
    // The option is in seconds and the wait in nanoseconds: 60 becomes 60,000,000,000. A wait of
    // just that length is already CRITICAL.
    if (figures.oldest_wait_ns >= static_cast<std::int64_t>(options.template_wait_seconds * 1e9)) {
      status = CheckStatus::kCritical;
    }
    text += ", " + verdicts.front().text;
    // The first finding is already in the text, so three findings end in "(and 2 more template
    // findings)".
    if (verdicts.size() > 1) {
      text += " (and " +
              figures::CountText(verdicts.size() - 1, "more template finding",
                                 "more template findings") +
              ")";
    }
  }
  return Verdict(status, text + PerformanceData(figures, options));
}

CheckVerdict UnknownCheck(const std::string& reason) {
  return Verdict(CheckStatus::kUnknown, reason);
}

std::uint64_t DatagramsThatSettle(const CheckOptions& options) {
  // Loss shows only over many datagrams, and templates come when the exporter refreshes them.
  if (options.max_loss_percent || options.templates) {
    // A count that is never reached, so no number of datagrams ends the wait early.
    return std::numeric_limits<std::uint64_t>::max();
  }
  // A minimum of 0 or less is met by any traffic, so it asks for no more than the first datagram.
  if (!options.min_rate || *options.min_rate <= 0) {
    return 1;
  }
  // Rounded up, as part of a datagram cannot arrive: 0.5/s over 5 s is 2.5, so 3 are needed. The
  // cap of 1e18 keeps the conversion in range, since a double too large for the integer type would
  // be undefined behaviour.
  const double needed = std::ceil(*options.min_rate * options.within_seconds);
  return needed < 1 ? 1 : static_cast<std::uint64_t>(std::min(needed, 1e18));
}

}  // namespace cli
