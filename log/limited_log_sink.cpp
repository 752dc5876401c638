/*
 * Gathers the lines of one Take() call, charges each against a byte budget and passes the batch on
 * in one PushAll(). Push() and PushJoined() ask Fits() first, which books the cost or latches the
 * full state. PassOn() then empties the batch and reports a full log, also when making the lines
 * threw.
 */
#include "log/limited_log_sink.h"

#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <utility>

#include "log/log_text.h"

namespace {

constexpr std::size_t kLineBreakBytes = 2;  // CR LF, as the log's text is saved

}  // namespace

LimitedLogSink::LimitedLogSink(netflow::LineSink& log, std::size_t limit_bytes)
    : log_(log), limit_(limit_bytes) {}

void LimitedLogSink::Take(const std::function<void(netflow::LineSink&)>& make_lines,
                          const std::function<void()>& on_full) {
  if (full_) {
    return;  // the stop is on its way
  }
  try {
    make_lines(*this);
  } catch (...) {
    PassOn(on_full);
    throw;
  }
  PassOn(on_full);
}

void LimitedLogSink::Push(std::string_view line) {
  if (Fits(line.size())) {
    held_.emplace_back(line);
  }
}

void LimitedLogSink::PushJoined(std::string_view head, std::string_view tail) {
  if (Fits(head.size() + tail.size())) {
    std::string& line = held_.emplace_back();
    line.reserve(head.size() + tail.size());
    line += head;
    line += tail;
  }
}

bool LimitedLogSink::Fits(std::size_t size) {
  const std::size_t cost = size + LogText::kLineIndexBytes;
  // The subtraction cannot wrap: stored_ grows only by costs that passed this test. With a limit
  // of 100 and 80 stored, 8 bytes cost 20 and fit, while 9 bytes fill the log.
  if (full_ || cost > limit_ - stored_) {
    full_ = true;
    return false;
  }
  stored_ += cost;
  text_bytes_ += size + kLineBreakBytes;
  return true;
}

void LimitedLogSink::PassOn(const std::function<void()>& on_full) {
  if (!held_.empty()) {
    // Read before PushAll(), since a sink may empty the vector it is given.
    const std::uint64_t count = held_.size();
    log_.PushAll(held_);
    held_.clear();
    lines_.store(lines_.load(std::memory_order_relaxed) + count, std::memory_order_relaxed);
  }
  if (full_) {
    on_full();
  }
}

std::string LimitedLogSink::FullText(const NumberText& number_text) const {
  constexpr double kMebibyte = 1024.0 * 1024.0;
  const auto mebibytes =
      static_cast<std::uint64_t>(std::llround(static_cast<double>(text_bytes_) / kMebibyte));
  return "The log is full (" + number_text(Lines()) + " lines, " + number_text(mebibytes) +
         " MiB). The capture was stopped; save the log and start again.";
}

std::size_t DefaultLogLimitBytes() {
  const long pages = ::sysconf(_SC_PHYS_PAGES);
  const long page_size = ::sysconf(_SC_PAGE_SIZE);
  if (pages <= 0 || page_size <= 0) {
    // Without usable figures there is in effect no limit.
    return SIZE_MAX;
  }
  // Divides first so that the product stays within range.
  return static_cast<std::size_t>(pages) / 4 * static_cast<std::size_t>(page_size);
}
