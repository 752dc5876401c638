#pragma once

#include <string>

#include "capture/datagram_report.h"
#include "report/datagram_report.h"
#include "timetext/local_clock.h"

namespace capture {

// The window's report: packet or flow view lines, each stamped with the local date and time of
// the moment it is made.
class ViewReport final : public DatagramReport {
 public:
  // reporter must outlive this report.
  ViewReport(const netflow::DatagramReporter& reporter, netflow::ReportMode mode)
      : reporter_(reporter), mode_(mode), memos_(reporter.format()), stamps_(reporter.format()) {}

  void Report(const ReceivedDatagram& datagram, LineSink& sink) override;

 private:
  const netflow::DatagramReporter& reporter_;
  const netflow::ReportMode mode_;
  // The listener thread's own:
  netflow::LocalClock clock_;
  netflow::FlowTimeMemos memos_;
  netflow::DateTimeMemo stamps_;
  std::string peer_text_;
};

}  // namespace capture
