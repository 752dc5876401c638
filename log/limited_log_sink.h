#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "text/line_sink.h"

// A capture's lines on their way into the log while they fit under the log's limit: a line
// costs its bytes and its index entry (LogText::kLineIndexBytes). The line that would pass the
// limit fills the log instead, and no line passes after it. One datagram's lines reach the log in
// one hand-over.
//
// One producer thread (the listener) makes the lines; Lines() may be read from any thread,
// Full() and FullText() once the producer has stopped.
class LimitedLogSink final : public netflow::LineSink {
 public:
  // Writes a figure of the message: plain digits by default, a window groups them as its locale
  // does.
  using NumberText = std::function<std::string(std::uint64_t)>;

  // log must outlive this sink.
  LimitedLogSink(netflow::LineSink& log, std::size_t limit_bytes);

  // One datagram's lines: make_lines pushes them into this sink, and they pass on to the log
  // together, those made before an exception too (which goes on afterwards). on_full runs when
  // the log is full afterwards, so the capture stops. Once the log is full, nothing is made.
  void Take(const std::function<void(netflow::LineSink&)>& make_lines,
            const std::function<void()>& on_full);
  // Holds the line for the hand-over of its datagram, if it fits.
  void Push(std::string_view line) override;
  // The same line made once, in its place among the held ones.
  void PushJoined(std::string_view head, std::string_view tail) override;
  bool Full() const { return full_; }
  // Lines passed on to the log so far.
  std::uint64_t Lines() const { return lines_.load(std::memory_order_relaxed); }
  // "The log is full (<lines> lines, <size> MiB). The capture was stopped; save the log and
  // start again.", the size being that of the log's text as Save Log writes it.
  std::string FullText(const NumberText& number_text = DecimalText) const;

 private:
  static std::string DecimalText(std::uint64_t number) { return std::to_string(number); }
  void PassOn(const std::function<void()>& on_full);
  // Counts a line of `size` bytes that still fits; the one that does not fills the log.
  bool Fits(std::size_t size);

  netflow::LineSink& log_;
  const std::size_t limit_;
  std::size_t stored_ = 0;
  std::uint64_t text_bytes_ = 0;   // each line and its CR LF, without the index
  std::vector<std::string> held_;  // keeps its capacity from datagram to datagram
  bool full_ = false;
  // Written by the producer only, with a plain load and store: no locked instruction per line.
  std::atomic<std::uint64_t> lines_ = 0;
};

// A quarter of the physical memory: the log's default limit.
std::size_t DefaultLogLimitBytes();
