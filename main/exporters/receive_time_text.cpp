/*
 * Turns receive times into text, either as a local date and time or as a rounded-down age.
 */
#include "main/exporters/receive_time_text.h"

#include <algorithm>

#include "main/widgets/qt_text.h"

namespace {

constexpr std::int64_t kNsPerMs = 1'000'000;
constexpr std::int64_t kNsPerSecond = 1'000'000'000;

}  // namespace

QString ReceiveTimeText::At(std::int64_t utc_ns) {
  return FromUtf8(format_.Format(clock_.ToLocal(utc_ns / kNsPerMs)));
}

QString AgoText(std::int64_t elapsed_ns) {
  // A negative age counts as zero and reads "now". Divisions drop the remainder: 119 s gives "1
  // min ago", 7199 s "1 h ago".
  const std::int64_t seconds = std::max<std::int64_t>(elapsed_ns, 0) / kNsPerSecond;
  if (seconds < 1) {
    return QStringLiteral("now");
  }
  if (seconds < 60) {
    return QStringLiteral("%1 s ago").arg(seconds);
  }
  if (seconds < 3600) {
    return QStringLiteral("%1 min ago").arg(seconds / 60);
  }
  if (seconds < 86400) {
    return QStringLiteral("%1 h ago").arg(seconds / 3600);
  }
  return QStringLiteral("%1 d ago").arg(seconds / 86400);
}
