/*
 * Polls a source callback and shows its counts as one line of plain text. A timer calls Refresh,
 * which formats the current status and replaces the label's text only when it differs. The total
 * of undisplayed versions is computed separately from a figures snapshot.
 */
#include "main/window/capture_status_line.h"

#include <QTimer>

#include <utility>

#include "main/widgets/qt_text.h"

namespace {

constexpr int kRefreshMs = 500;
constexpr int kMargin = 8;  // as the notice below it

}  // namespace

QString CaptureStatusText(const CaptureStatus& status) {
  const capture::ReceiveCounts& counts = status.counts;
  QString text = QStringLiteral("%1 datagrams, %2 lines, %3 kernel drops, %4 too long")
                     .arg(GroupedNumber(counts.datagrams), GroupedNumber(status.lines),
                          GroupedNumber(counts.kernel_drops), GroupedNumber(counts.too_long));
  if (status.flow_view && status.other_versions > 0) {
    text += QStringLiteral(
                "; %1 datagrams of other versions (v9/IPFIX/sFlow) are not shown in the flow view")
                .arg(GroupedNumber(status.other_versions));
  }
  return text;
}

std::uint64_t OtherVersionDatagrams(const figures::FiguresSnapshot& snapshot) {
  std::uint64_t others = 0;
  for (const figures::ExporterRow& row : snapshot.exporters) {
    // Unknown versions are counted among the malformations rather than under a version. A row with
    // 3 v9, 2 IPFIX, 0 sFlow and 1 unknown adds 6.
    others += row.Version(netflow::ExportVersion::kV9).datagrams +
              row.Version(netflow::ExportVersion::kIpfix).datagrams +
              row.Version(netflow::ExportVersion::kSflow5).datagrams +
              row.malformed[static_cast<std::size_t>(netflow::Malformation::kUnknownVersion)];
  }
  return others;
}

CaptureStatusLine::CaptureStatusLine(Source source, QWidget* parent)
    : QLabel(parent), source_(std::move(source)) {
  setContentsMargins(kMargin, 1, kMargin, 1);
  setTextFormat(Qt::PlainText);
  // As the label's child, the timer is destroyed with it and needs no separate cleanup.
  auto* timer = new QTimer(this);
  connect(timer, &QTimer::timeout, this, &CaptureStatusLine::Refresh);
  timer->start(kRefreshMs);
  // Fills the line at once instead of leaving it blank for the first 500 ms; the source must
  // therefore be callable already during construction.
  Refresh();
}

void CaptureStatusLine::Refresh() {
  const QString text = CaptureStatusText(source_());
  if (text != this->text()) {
    setText(text);
  }
}
