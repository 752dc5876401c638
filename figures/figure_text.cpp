/*
 * Turns the numbers of one exporter row into short cell texts, rounding down or leaving out units
 * so that columns stay narrow. SpanText does the scaling of time spans; IdleText and ClockText go
 * round it where its tenths or milliseconds would claim too much. The other functions stand alone
 * and keep no state, and "-" stands for a value that is absent.
 */
#include "figures/figure_text.h"

#include <array>
#include <charconv>
#include <utility>

#include "figures/time_units.h"

namespace figures {
namespace {

std::uint64_t LostRecords(const ExporterRow& row) {
  return row.Version(netflow::ExportVersion::kV5).lost +
         row.Version(netflow::ExportVersion::kIpfix).lost;
}

}  // namespace

// Works from the right, so an inserted comma never shifts a position still to come: "1204567"
// becomes "1204,567", then "1,204,567".
std::string GroupedText(std::uint64_t count) {
  std::string digits = std::to_string(count);
  for (std::size_t at = digits.size(); at > 3; at -= 3) {
    digits.insert(at - 3, 1, ',');
  }
  return digits;
}

std::string CountText(std::uint64_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

std::string RateText(double per_second) {
  // A tenth matters at a few per second, not at thousands: big rates keep the table narrow.
  const int decimals = per_second < 100 ? 1 : 0;
  std::array<char, 32> text{};
  const auto result = std::to_chars(text.data(), text.data() + text.size(), per_second,
                                    std::chars_format::fixed, decimals);
  return std::string(text.data(), result.ptr);
}

std::string SpanText(std::int64_t ms, bool with_sign) {
  const std::string sign = ms < 0 ? "-" : (with_sign ? "+" : "");
  // Through unsigned: the magnitude of the most negative value does not fit its own type.
  const std::uint64_t abs_ms =
      ms < 0 ? 0 - static_cast<std::uint64_t>(ms) : static_cast<std::uint64_t>(ms);
  if (abs_ms < 1000) {
    return sign + std::to_string(abs_ms) + "ms";
  }
  // Tenths are cut, not rounded: 2,570 ms gives 2 and 570 / 100 = 5, so "2.5s". The larger units
  // below are cut too: 90 minutes read "1h".
  if (abs_ms < 10'000) {
    return sign + std::to_string(abs_ms / 1000) + "." + std::to_string(abs_ms % 1000 / 100) + "s";
  }
  const std::uint64_t seconds = abs_ms / 1000;
  if (seconds < 60) {
    return sign + std::to_string(seconds) + "s";
  }
  if (seconds < 3600) {
    return sign + std::to_string(seconds / 60) + "m";
  }
  if (seconds < 86'400) {
    return sign + std::to_string(seconds / 3600) + "h";
  }
  return sign + std::to_string(seconds / 86'400) + "d";
}

std::string IdleText(std::int64_t silent_ns) {
  // Whole seconds: a fraction of a second of silence is noise.
  const std::int64_t seconds = silent_ns < 0 ? 0 : silent_ns / kNanosPerSecond;
  // Under a minute SpanText is avoided, as it would write 5 seconds as "5.0s". A negative span has
  // become 0 above.
  return seconds < 60 ? std::to_string(seconds) + "s" : SpanText(seconds * 1000, false);
}

std::string ClockText(const ExporterRow& row) {
  if (!row.clock_offset_ms) {
    return "-";
  }
  const std::int64_t ms = *row.clock_offset_ms;
  // SpanText would show a whole-second offset of -2,000 ms as "-2.0s", a precision the header
  // lacks. From 10 s on it drops tenths itself, so it serves both kinds.
  if (!row.clock_offset_whole_seconds || ms <= -10'000 || ms >= 10'000) {
    return SpanText(ms, true);
  }
  if (ms == 0) {
    return "0s";
  }
  // Appended piece by piece: GCC 12 at -O3 misreads a sign prefixed with operator+.
  std::string text(1, ms < 0 ? '-' : '+');
  text += std::to_string((ms < 0 ? -ms : ms) / 1000);
  text += 's';
  return text;
}

std::string VersionsText(const ExporterRow& row) {
  std::string text;
  for (const auto& [version, name] :
       {std::pair{netflow::ExportVersion::kV5, "5"}, std::pair{netflow::ExportVersion::kV9, "9"},
        std::pair{netflow::ExportVersion::kIpfix, "10"},
        std::pair{netflow::ExportVersion::kSflow5, "sflow5"}}) {
    if (row.Seen(version)) {
      text += text.empty() ? "" : ",";
      text += name;
    }
  }
  return text.empty() ? "-" : text;
}

std::string SamplingText(const std::optional<netflow::V5Sampling>& sampling) {
  // Only mode and interval both zero count as unsampled; mode 1 with interval 0 still prints "1:0
  // det".
  if (!sampling || (sampling->mode == 0 && sampling->interval == 0)) {
    return "-";
  }
  static constexpr std::array<const char*, 4> kModes = {"", " det", " rnd", " m3"};
  // The mask keeps the index within the four entries whatever the mode holds.
  return "1:" + std::to_string(sampling->interval) + kModes[sampling->mode & 3];
}

std::string LostText(const ExporterRow& row) {
  const std::uint64_t packets = row.Version(netflow::ExportVersion::kV9).lost +
                                row.Version(netflow::ExportVersion::kSflow5).lost;
  const std::uint64_t records = LostRecords(row);
  // Packets and records are different units, so they are joined by "+" and never summed.
  if (packets == 0) {
    return std::to_string(records);
  }
  const std::string packets_text = std::to_string(packets) + " pkt";
  return records == 0 ? packets_text : std::to_string(records) + "+" + packets_text;
}

std::string RecordsText(const ExporterRow& row) {
  const std::uint64_t unknown =
      row.Version(netflow::ExportVersion::kIpfix).datagrams_without_records;
  const std::uint64_t records = row.Records();
  if (unknown == 0) {
    return std::to_string(records);
  }
  // The known sum is a lower bound here: 120 records beside 3 undecoded messages read "120+".
  return records == 0 ? "?" : std::to_string(records) + "+";
}

}  // namespace figures
