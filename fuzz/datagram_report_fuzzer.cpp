// Any byte sequence, in either view, gives the window's lines the datagram's fields call for or
// none, through one decode as the window makes them: never a read past the received bytes, never
// a line that is not there.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "netflow/flow_decoder.h"
#include "report/flow_report.h"
#include "report/window_lines.h"

namespace {

constexpr std::string_view kPeer = "192.0.2.7";
const netflow::ExporterAddress kSender{.address = netflow::IpAddress::V4({192, 0, 2, 7}),
                                       .port = 2055};

void Require(bool condition) {
  if (!condition) {
    std::abort();
  }
}

// Checks the shape of every line's body cheaply and counts them.
class CheckingSink : public netflow::LineSink {
 public:
  CheckingSink(netflow::ReportMode mode, std::string_view stamp) : mode_(mode), stamp_(stamp) {}

  void Push(std::string_view line) override {
    ++lines;
    Require(line.starts_with(stamp_));
    const std::string_view text = line.substr(stamp_.size());
    if (mode_ == netflow::ReportMode::Packet) {
      // "version,count,peer"
      Require(text.size() > kPeer.size() + 3 && text.ends_with(kPeer));
      Require(std::count(text.begin(), text.end(), ',') == 2);
    } else {
      // "start,end,source,destination,size", with no blank around a separator
      Require(std::count(text.begin(), text.end(), ',') == 4);
      Require(text.find(", ") == std::string_view::npos && text.find(" ,") == text.npos);
    }
  }

  std::size_t lines = 0;

 private:
  netflow::ReportMode mode_;
  std::string_view stamp_;
};

// The number of lines each view owes a datagram, worked out apart from the reporter.
std::size_t ExpectedLines(std::span<const std::uint8_t> datagram, netflow::ReportMode mode) {
  if (mode == netflow::ReportMode::Packet) {
    return datagram.size() >= 4 ? 1 : 0;
  }
  if (datagram.size() < 8) {
    return 0;
  }
  const unsigned version = datagram[0] << 8 | datagram[1];
  const unsigned count = datagram[2] << 8 | datagram[3];
  if (version != 5 || count == 0 || count > 99) {
    return 0;
  }
  const std::size_t complete = datagram.size() < 24 ? 0 : (datagram.size() - 24) / 48;
  return std::min<std::size_t>(count, complete);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 8192) {  // the largest datagram the listener receives
    return -1;
  }
  static const netflow::DateTimeFormat format("%d.%m.%Y", "%H:%M:%S");
  static const netflow::LocalDateTime t = netflow::MakeLocalDateTime(2024, 6, 14, 10, 15, 30, 250);
  static const std::string stamp = netflow::MakeLogLine(format, t, {});
  static netflow::FlowDecoder decoder;
  static netflow::WindowLines lines[] = {{format, netflow::ReportMode::Packet},
                                         {format, netflow::ReportMode::Flow}};

  // A heap block of exactly the datagram's size: one byte more read is caught.
  const auto bytes = std::make_unique<std::uint8_t[]>(size);
  if (size > 0) {
    std::memcpy(bytes.get(), data, size);
  }
  const std::span<const std::uint8_t> datagram(bytes.get(), size);

  for (netflow::WindowLines& view : lines) {
    const netflow::ReportMode mode = view.mode();
    CheckingSink sink(mode, stamp);
    view.Begin(t, nullptr, sink);
    const netflow::DatagramSummary summary =
        decoder.Decode(kSender, datagram, 1'718'360'130'250'000'000, view);
    if (mode == netflow::ReportMode::Packet) {
      view.WritePacketLine(summary.header, kSender.address);
    }
    Require(sink.lines == ExpectedLines(datagram, mode));
  }
  return 0;
}
