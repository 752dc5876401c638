#include "capture/view_report.h"

#include <string_view>

#include "capture/listener/received_datagram.h"
#include "log/line_sink.h"

namespace capture {
namespace {

// Stamps each report line body with the time it is made and passes the line on.
class StampingSink final : public netflow::LogLineSink {
 public:
  StampingSink(netflow::DateTimeMemo& stamps, netflow::LocalClock& clock, LineSink& sink)
      : stamps_(stamps), clock_(clock), sink_(sink) {}

  void AddLogLine(std::string_view text) override {
    sink_.Push(netflow::MakeLogLine(stamps_, clock_.Now(), text));
  }

 private:
  netflow::DateTimeMemo& stamps_;
  netflow::LocalClock& clock_;
  LineSink& sink_;
};

}  // namespace

void ViewReport::Report(const ReceivedDatagram& datagram, LineSink& sink) {
  const netflow::LocalDateTime t = clock_.Now();
  StampingSink stamping(stamps_, clock_, sink);
  // The sender's text is made only for the packet line that shows it.
  peer_text_.clear();
  if (mode_ == netflow::ReportMode::Packet) {
    netflow::AppendAddressText(peer_text_, datagram.sender.address);
  }
  reporter_.Report(datagram.bytes, peer_text_, mode_, t, stamping, memos_);
}

}  // namespace capture
