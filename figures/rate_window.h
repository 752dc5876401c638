#pragma once

#include <array>
#include <cstdint>
#include <limits>

namespace figures {

struct Rates {
  double datagrams_per_second = 0;
  double records_per_second = 0;
};

// Datagrams and records per second over the last 10 seconds of receive time, from one counter
// pair per whole second: fixed size, whatever the rate.
class RateWindow {
 public:
  static constexpr int kSeconds = 10;

  void Add(std::int64_t receive_ns, std::uint64_t records);
  // The rates over the 10 seconds up to now_ns (the current second and the 9 before it), or
  // since first_seen_ns if that is later; a span under a second counts as one second.
  Rates At(std::int64_t now_ns, std::int64_t first_seen_ns) const;

 private:
  struct Second {
    std::int64_t index = std::numeric_limits<std::int64_t>::min();
    std::uint64_t datagrams = 0;
    std::uint64_t records = 0;
  };

  std::array<Second, kSeconds> seconds_{};
};

}  // namespace figures
