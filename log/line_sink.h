#pragma once

#include <string>
#include <utility>
#include <vector>

// Where finished log lines go, in order: the window's hand-over, or a file.
class LineSink {
 public:
  virtual ~LineSink() = default;
  virtual void Push(std::string line) = 0;
  // The lines of one datagram at once; a sink that pays per call (a lock) takes them in one.
  virtual void PushAll(std::vector<std::string>& lines) {
    for (std::string& line : lines) {
      Push(std::move(line));
    }
    lines.clear();
  }
};
