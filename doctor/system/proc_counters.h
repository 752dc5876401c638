#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace doctor {

// The counters of /proc/net/snmp or /proc/net/netstat: each group is a line of names
// ("Udp: InDatagrams NoPorts ...") followed by a line of values ("Udp: 70787 17209 ...").
class ProcCounters {
 public:
  // Pairs whose lines do not match (other prefix, other number of columns, a value that is not a
  // number) are passed over; a missing counter reads as nothing, never as 0.
  static ProcCounters Parse(std::string_view text);

  std::optional<std::uint64_t> Get(const std::string& group, const std::string& name) const;

 private:
  std::map<std::string, std::uint64_t, std::less<>> values_;  // "Udp.NoPorts" -> value
};

// How far a counter moved between two readings; nothing when either reading lacks it or the
// counter went back (a namespace or module reset).
std::optional<std::uint64_t> CounterDelta(const ProcCounters& before, const ProcCounters& after,
                                          const std::string& group, const std::string& name);

}  // namespace doctor
