#pragma once

#include <QString>

// The save dialog's settings, kept by the window for as long as it lives: the file type it
// offers, the suffix added to a name typed without one, and the full name chosen last. It never
// asks before replacing an existing file.
struct SaveDialogSettings {
  QString Filter = QStringLiteral("Textfiles (*.txt)");
  QString DefaultExt = QStringLiteral("txt");
  QString FileName;  // empty until the first choice
};
