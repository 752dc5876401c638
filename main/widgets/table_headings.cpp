/*
 * Checks orientation and section before looking at the role, so neither table is indexed out of
 * range.
 */
#include "main/widgets/table_headings.h"

#include <QString>

QVariant HeadingData(std::span<const char* const> headings, std::span<const char* const> tips,
                     int section, Qt::Orientation orientation, int role) {
  if (orientation != Qt::Horizontal || section < 0 ||
      static_cast<std::size_t>(section) >= headings.size()) {
    return {};
  }
  const auto at = static_cast<std::size_t>(section);
  if (role == Qt::DisplayRole) {
    return QString::fromLatin1(headings[at]);
  }
  // The tips may be fewer than the headings; columns past their end have no tooltip.
  if (role == Qt::ToolTipRole && at < tips.size()) {
    return QString::fromLatin1(tips[at]);
  }
  return {};
}
