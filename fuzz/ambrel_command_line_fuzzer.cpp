// Any ambrel command line, its arguments split at NUL bytes: the parser returns a command, a help
// or version text, or a usage error with a message. It never throws, crashes or exits.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "cli/command_line/command_line.h"

namespace {

const std::vector<std::string> kLocalAddresses = {"127.0.0.1", "192.0.2.5"};

void Require(bool condition) {
  if (!condition) {
    std::abort();
  }
}

std::vector<std::string> SplitAtNul(std::string_view input) {
  std::vector<std::string> args;
  for (std::size_t start = 0; start <= input.size();) {
    const std::size_t end = std::min(input.find('\0', start), input.size());
    args.emplace_back(input.substr(start, end - start));
    start = end + 1;
  }
  return args;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::string> args =
      SplitAtNul(std::string_view(reinterpret_cast<const char*>(data), size));
  const cli::ParsedCommandLine parsed = cli::ParseCommandLine(args, kLocalAddresses);
  std::visit(
      [](const auto& chosen) {
        using Chosen = std::decay_t<decltype(chosen)>;
        if constexpr (std::is_same_v<Chosen, cli::UsageError>) {
          Require(!chosen.message.empty());
        } else if constexpr (std::is_same_v<Chosen, cli::InfoText>) {
          Require(!chosen.text.empty());
        } else if constexpr (std::is_same_v<Chosen, cli::ListenOptions>) {
          Require(!chosen.bind.empty());
        }
      },
      parsed);
  return 0;
}
