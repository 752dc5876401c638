/*
 * Adds up a row's totals from its per-version and per-kind counts on each call, so no stored total
 * can disagree with them.
 */
#include "health/figures_snapshot.h"

#include <numeric>

namespace health {

std::uint64_t ExporterRow::Records() const {
  return std::accumulate(
      versions.begin(), versions.end(), std::uint64_t{0},
      [](std::uint64_t sum, const VersionFigures& v) { return sum + v.records; });
}

std::uint64_t ExporterRow::Malformed() const {
  return std::accumulate(malformed.begin(), malformed.end(), std::uint64_t{0});
}

}  // namespace health
