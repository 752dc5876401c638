/*
 * Registers one PNG resource per size, letting Qt choose the best match when drawing.
 */
#include "main/widgets/application_icon.h"

#include <QSize>
#include <QString>

QIcon ApplicationIcon() {
  QIcon icon;
  for (const int size : {16, 32, 48}) {
    icon.addFile(QStringLiteral(":/icons/kestrane-ambrel-%1.png").arg(size), QSize(size, size));
  }
  return icon;
}
