/*
 * Keeps one status line on a descriptor by erasing and rewriting it, no more often than the
 * refresh interval. The first failed write turns the status off for good, and the caller sees no
 * exception.
 */
#include "cli/output/status_line.h"

#include <cstdio>
#include <exception>

#include "posix/write_all.h"

namespace cli {
namespace {

constexpr const char* kEraseLine = "\r\033[K";

}  // namespace

void StatusLine::Refresh(const std::string& text, Clock::time_point now) {
  // After Erase shown_ is false, so the next text appears at once, even within the interval.
  if (!active_ || (shown_ && now - last_refresh_ < kRefreshInterval)) {
    return;
  }
  last_refresh_ = now;
  shown_ = true;
  try {
    posix::WriteAll(fd_, kEraseLine + text);
  } catch (const std::exception&) {
    active_ = false;  // a status nobody can see is not worth failing the capture for
  }
}

void StatusLine::Erase() {
  if (active_ && shown_) {
    shown_ = false;
    try {
      posix::WriteAll(fd_, kEraseLine);
    } catch (const std::exception&) {
      active_ = false;
    }
  }
}

std::string DatagramRateText(std::uint64_t total, std::uint64_t previous_total,
                             std::chrono::duration<double> interval) {
  const double seconds = interval.count();
  // Totals of 1500 and 1000 taken 0.25 s apart give 2000/s; a zero interval gives 0 instead of a
  // division by zero.
  const double rate = seconds > 0 ? static_cast<double>(total - previous_total) / seconds : 0.0;
  char text[96];
  std::snprintf(text, sizeof text, "%llu datagrams, %.0f/s", static_cast<unsigned long long>(total),
                rate);
  return text;
}

}  // namespace cli
