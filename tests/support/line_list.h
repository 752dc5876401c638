#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "text/line_sink.h"

namespace test_support {

// Keeps every line it is given, in order.
class LineList : public netflow::LineSink {
 public:
  void Push(std::string_view line) override { lines.emplace_back(line); }
  std::vector<std::string> lines;
};

}  // namespace test_support
