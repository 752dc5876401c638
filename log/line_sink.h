#pragma once

#include <string>

// Where finished log lines go, in order: the window's hand-over, or a file.
class LineSink {
 public:
  virtual ~LineSink() = default;
  virtual void Push(std::string line) = 0;
};
