#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// Writing the Prometheus text exposition format, version 0.0.4: families and their samples.
namespace figures {

// Exact decimal seconds from nanoseconds, with no rounding through a double.
std::string Seconds(std::int64_t ns);

using Labels = std::vector<std::pair<const char*, std::string>>;

class Exposition {
 public:
  // HELP and TYPE lines; the samples after it are of this family.
  void Family(const char* name, const char* type, const char* help);
  void Sample(const Labels& labels, const std::string& value);
  std::string Take() { return std::move(text_); }

 private:
  const char* name_ = "";
  std::string text_;
};

}  // namespace figures
