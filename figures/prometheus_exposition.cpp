/*
 * Builds Prometheus text line by line: Family opens a metric, Sample adds values under it, and
 * Take moves the finished text out.
 */
#include "figures/prometheus_exposition.h"

#include "figures/prometheus_text.h"
#include "figures/time_units.h"

namespace figures {

std::string Seconds(std::int64_t ns) {
  const bool negative = ns < 0;
  const std::uint64_t magnitude =
      negative ? 0 - static_cast<std::uint64_t>(ns) : static_cast<std::uint64_t>(ns);
  std::string fraction = std::to_string(magnitude % kNanosPerSecond);
  // Padding keeps the place value: 50,000,000 ns becomes "050000000", trimmed to "05", hence
  // "0.05". For whole seconds the trim empties the string and no point is written.
  fraction.insert(0, 9 - fraction.size(), '0');
  fraction.erase(fraction.find_last_not_of('0') + 1);
  std::string text = negative ? "-" : "";
  text += std::to_string(magnitude / kNanosPerSecond);
  if (!fraction.empty()) {
    text += '.';
    text += fraction;
  }
  return text;
}

void Exposition::Family(const char* name, const char* type, const char* help) {
  // Only the pointer is kept, so the name must outlive the samples that follow.
  name_ = name;
  text_ += std::string("# HELP ") + name + " " + help + "\n# TYPE " + name + " " + type + "\n";
}

void Exposition::Sample(const Labels& labels, const std::string& value) {
  text_ += name_;
  if (!labels.empty()) {
    text_ += "{";
    for (std::size_t i = 0; i < labels.size(); ++i) {
      text_ += std::string(i == 0 ? "" : ",") + labels[i].first + "=\"" +
               EscapeLabelValue(labels[i].second) + "\"";
    }
    text_ += "}";
  }
  text_ += " " + value + "\n";
}

}  // namespace figures
