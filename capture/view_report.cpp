#include "capture/view_report.h"

#include <string_view>

#include "capture/udp_server.h"
#include "log/line_sink.h"

namespace capture {
namespace {

// Stamps each report line body with the time it is made and passes the line on.
class StampingSink final : public netflow::LogLineSink {
 public:
  StampingSink(const netflow::DateTimeFormat& format, netflow::LocalClock& clock, LineSink& sink)
      : stamp_(format), clock_(clock), sink_(sink) {}

  void AddLogLine(std::string_view text) override {
    sink_.Push(netflow::MakeLogLine(stamp_, clock_.Now(), text));
  }

 private:
  netflow::DateTimeMemo stamp_;
  netflow::LocalClock& clock_;
  LineSink& sink_;
};

}  // namespace

void ViewReport::Report(std::span<const std::uint8_t> datagram, const UdpBinding& from,
                        LineSink& sink) {
  const netflow::LocalDateTime t = clock_.Now();
  StampingSink stamping(reporter_.format(), clock_, sink);
  reporter_.Report(datagram, from.PeerIP, mode_, t, stamping);
}

}  // namespace capture
