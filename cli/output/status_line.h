#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace cli {

// The live one-line status on a terminal: rewritten in place at most four times a second,
// erased before the program ends. Does nothing when its descriptor is not a terminal.
class StatusLine {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr Clock::duration kRefreshInterval = std::chrono::milliseconds(250);

  // `active`: whether to show anything at all (a terminal nobody shares with the report lines).
  StatusLine(int fd, bool active) : fd_(fd), active_(active) {}

  bool Active() const { return active_; }
  // Shows text when the last refresh is at least kRefreshInterval ago.
  void Refresh(const std::string& text, Clock::time_point now);
  void Erase();

 private:
  int fd_;
  bool active_;
  bool shown_ = false;
  Clock::time_point last_refresh_{};
};

// "N datagrams, R/s": the placeholder text, from two counts taken `interval` apart.
std::string DatagramRateText(std::uint64_t total, std::uint64_t previous_total,
                             std::chrono::duration<double> interval);

}  // namespace cli
