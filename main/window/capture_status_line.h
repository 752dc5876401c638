#pragma once

#include <QLabel>
#include <QString>

#include <cstdint>
#include <functional>

#include "capture/listener/receive_counters.h"
#include "figures/figures_snapshot.h"

// What the status line under the log tells: the receive counts of the running or the last
// capture, and in the flow view how many datagrams it cannot show.
struct CaptureStatus {
  capture::ReceiveCounts counts;
  std::uint64_t lines = 0;  // put into the log
  bool flow_view = false;
  std::uint64_t other_versions = 0;  // datagrams whose version is not 5
};

// "1,234 datagrams, 5,678 lines, 0 kernel drops, 0 too long", then in the flow view, when there
// are any, "; 12 datagrams of other versions (v9/IPFIX/sFlow) are not shown in the flow view".
// Numbers are grouped as the locale groups them.
QString CaptureStatusText(const CaptureStatus& status);

// Datagrams of the exporters' figures that the flow view gives no line for: NetFlow v9, IPFIX,
// and versions it does not know (sFlow among them). Senders past the exporter limit are not
// told apart by version and are left out.
std::uint64_t OtherVersionDatagrams(const figures::FiguresSnapshot& snapshot);

// The status line itself: reads its source twice a second and when told to.
class CaptureStatusLine final : public QLabel {
  Q_OBJECT

 public:
  using Source = std::function<CaptureStatus()>;

  CaptureStatusLine(Source source, QWidget* parent = nullptr);
  void Refresh();

 private:
  Source source_;
};
