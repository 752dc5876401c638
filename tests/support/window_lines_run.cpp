/*
 * Turns datagrams into the text lines a test compares. Report sends one datagram through the
 * decoder into the line writer, and Bodies collects those lines and strips their time stamp.
 * Decoder and writer persist between calls, so datagrams should be fed in the order they are meant
 * to arrive.
 */
#include "tests/support/window_lines_run.h"

namespace test_support {

netflow::DatagramSummary WindowLinesRun::Report(std::span<const std::uint8_t> datagram,
                                                const netflow::ExporterAddress& sender,
                                                netflow::LocalDateTime t, netflow::LineSink& out,
                                                netflow::LocalClock* clock) {
  // Must precede Decode, which hands its records to lines_: this sets their stamp and destination.
  lines_.Begin(t, clock, out);
  const netflow::DatagramSummary summary =
      decoder_.Decode(sender, datagram, receive_ns_ += 1'000'000, lines_);
  if (mode_ == netflow::ReportMode::Packet) {
    lines_.WritePacketLine(summary.header, sender.address);
  }
  return summary;
}

std::vector<std::string> WindowLinesRun::Bodies(std::span<const std::uint8_t> datagram,
                                                const netflow::ExporterAddress& sender,
                                                netflow::LocalDateTime t) {
  LineList out;
  Report(datagram, sender, t, out);
  const std::string stamp = netflow::MakeLogLine(lines_.format(), t, {});
  std::vector<std::string> bodies;
  for (const std::string& line : out.lines) {
    // A line lacking the expected stamp is kept and marked, so a comparison fails visibly.
    bodies.push_back(line.starts_with(stamp) ? line.substr(stamp.size()) : "<unstamped> " + line);
  }
  return bodies;
}

}  // namespace test_support
