#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "cli/options.h"
#include "cli/received_datagram.h"

namespace cli {

// Turns datagrams into report lines in one output format. An instance belongs to one thread.
class DatagramPrinter {
 public:
  virtual ~DatagramPrinter() = default;
  // Written once before the first datagram's lines, line end included; may be empty.
  virtual std::string HeaderLine() const = 0;
  // Appends the datagram's lines, each with its line end, to out.
  virtual void Print(const ReceivedDatagram& datagram, std::string& out) = 0;
};

// The printer for the chosen view, format, time mode and line end. Throws std::runtime_error for a
// combination this build cannot print yet.
std::unique_ptr<DatagramPrinter> MakeDatagramPrinter(const OutputOptions& options);

}  // namespace cli
