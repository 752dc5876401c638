// nf5send: sends NetFlow v5 datagrams to a port on this machine, for load and soak runs.

#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <iostream>
#include <stdexcept>
#include <string>
#include <string_view>

#include "tools/load_sender.h"

namespace {

constexpr const char* kUsage =
    "usage: nf5send --port PORT [--address 127.x.y.z] [--count DATAGRAMS] [--records 1-99]\n"
    "               [--rate DATAGRAMS_PER_SECOND]\n"
    "Sends NetFlow v5 datagrams to a UDP port on a loopback address (127.0.0.0/8 only).\n"
    "Defaults: --address 127.0.0.1 --count 1000 --records 30 --rate 0 (as fast as possible).\n";

struct Command {
  bool help = false;
  nf5::LoadOptions load;
};

template <typename Number>
Number ParseNumber(std::string_view option, std::string_view text) {
  Number value{};
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error == std::errc::result_out_of_range) {
    throw std::invalid_argument(std::string(option) + " " + std::string(text) + " is out of range");
  }
  if (error != std::errc() || end != text.data() + text.size()) {
    throw std::invalid_argument(std::string(option) + " wants a number, not \"" +
                                std::string(text) + "\"");
  }
  return value;
}

Command ParseArguments(int argc, char** argv) {
  Command command;
  bool port_given = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view option = argv[i];
    if (option == "--help" || option == "-h") {
      command.help = true;
      return command;
    }
    if (i + 1 >= argc) {
      throw std::invalid_argument("unknown option or missing value: " + std::string(option));
    }
    const std::string_view value = argv[++i];
    if (option == "--port") {
      command.load.port = ParseNumber<std::uint16_t>(option, value);
      port_given = true;
    } else if (option == "--address") {
      command.load.address = value;
    } else if (option == "--count") {
      command.load.datagrams = ParseNumber<std::uint64_t>(option, value);
    } else if (option == "--records") {
      command.load.records_per_datagram = ParseNumber<int>(option, value);
    } else if (option == "--rate") {
      command.load.rate = ParseNumber<double>(option, value);
    } else {
      throw std::invalid_argument("unknown option: " + std::string(option));
    }
  }
  if (!port_given) {
    throw std::invalid_argument("--port is required");
  }
  return command;
}

void PrintResult(const nf5::LoadOptions& options, const nf5::LoadResult& result) {
  const double seconds = std::chrono::duration<double>(result.elapsed).count();
  std::printf("sent %llu datagrams of %d records (%llu records, %llu bytes) to %s:%u in %.3f s\n",
              static_cast<unsigned long long>(result.datagrams), options.records_per_datagram,
              static_cast<unsigned long long>(result.records),
              static_cast<unsigned long long>(result.bytes), options.address.c_str(),
              static_cast<unsigned>(options.port), seconds);
  std::printf("achieved %.0f datagrams/s, %.0f records/s\n", result.DatagramsPerSecond(),
              result.RecordsPerSecond());
  if (result.refused > 0) {
    std::printf("refused: %llu datagrams not sent, nothing listened on the port at the time\n",
                static_cast<unsigned long long>(result.refused));
  }
}

}  // namespace

int main(int argc, char** argv) {
  Command command;
  try {
    command = ParseArguments(argc, argv);
  } catch (const std::exception& error) {
    std::cerr << "nf5send: " << error.what() << "\n" << kUsage;
    return 2;
  }
  if (command.help) {
    std::cout << kUsage;
    return 0;
  }
  try {
    PrintResult(command.load, nf5::SendNetflowLoad(command.load));
  } catch (const std::exception& error) {
    std::cerr << "nf5send: " << error.what() << "\n";
    return 1;
  }
  return 0;
}
