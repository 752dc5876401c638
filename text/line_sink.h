#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace netflow {

// Where finished lines go, in order and without their line ends: ambrel's output, the capture's
// log on its way to the window's hand-over, a test's list. The one sink of lines; the decoder's
// records go to FlowRecordSink.
class LineSink {
 public:
  virtual ~LineSink() = default;
  // One line; the sink copies what it keeps.
  virtual void Push(std::string_view line) = 0;
  // The line head + tail; a sink that can take the two parts as they are saves the copy.
  virtual void PushJoined(std::string_view head, std::string_view tail) {
    std::string line;
    line.reserve(head.size() + tail.size());
    line += head;
    line += tail;
    Push(line);
  }
  // The lines of one datagram at once, taken from `lines`, which is left empty: a sink that keeps
  // them takes them without a copy, and one that pays per call (a lock) takes them in one.
  virtual void PushAll(std::vector<std::string>& lines) {
    for (const std::string& line : lines) {
      Push(line);
    }
    lines.clear();
  }
};

}  // namespace netflow
