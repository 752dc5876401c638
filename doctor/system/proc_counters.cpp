/*
 * Turns the paired lines of /proc/net/snmp and /proc/net/netstat into a map keyed "Group.Name",
 * and subtracts two such snapshots. For example, "Udp: InDatagrams NoPorts" above "Udp: 10 3"
 * gives Udp.InDatagrams = 10 and Udp.NoPorts = 3.
 */
#include "doctor/system/proc_counters.h"

#include <vector>

#include "doctor/system/proc_text.h"

namespace doctor {

ProcCounters ProcCounters::Parse(std::string_view text) {
  ProcCounters counters;
  const std::vector<std::string_view> lines = Lines(text);
  for (std::size_t at = 0; at + 1 < lines.size(); ++at) {
    const std::vector<std::string_view> names = Columns(lines[at]);
    const std::vector<std::string_view> values = Columns(lines[at + 1]);
    // Lines that do not form a pair advance by one, not two, so the next line can still begin a
    // valid pair.
    if (names.size() < 2 || names.size() != values.size() || names[0] != values[0] ||
        !names[0].ends_with(':')) {
      continue;
    }
    const std::string_view group = names[0].substr(0, names[0].size() - 1);
    for (std::size_t column = 1; column < names.size(); ++column) {
      // A value that does not parse as unsigned leaves out just that counter.
      if (const auto value = ParseNumber<std::uint64_t>(values[column])) {
        counters.values_[std::string(group) + "." + std::string(names[column])] = *value;
      }
    }
    ++at;  // the values line is not the names line of the next pair
  }
  return counters;
}

std::optional<std::uint64_t> ProcCounters::Get(const std::string& group,
                                               const std::string& name) const {
  const auto found = values_.find(group + "." + name);
  if (found == values_.end()) {
    return std::nullopt;
  }
  return found->second;
}

std::optional<std::uint64_t> CounterDelta(const ProcCounters& before, const ProcCounters& after,
                                          const std::string& group, const std::string& name) {
  const std::optional<std::uint64_t> first = before.Get(group, name);
  const std::optional<std::uint64_t> last = after.Get(group, name);
  // A counter that went backwards has no usable delta: 9 then 5 would wrap to
  // 18446744073709551612.
  if (!first || !last || *last < *first) {
    return std::nullopt;
  }
  return *last - *first;
}

}  // namespace doctor
