#pragma once

#include <QString>

#include <functional>
#include <optional>

#include "main/widgets/save_dialog_settings.h"

// Everything modal or external that the window asks of the desktop, in one place so that tests
// can stand in for it. Each modal box has one OK button that Enter and Esc also press.
struct DesktopServices {
  using ShowMessage = std::function<void(const QString& caption, const QString& text)>;

  ShowMessage ShowError;        // error icon
  ShowMessage ShowInformation;  // information icon
  // Runs the save-file dialog; the chosen full path, or nothing when the user cancels.
  std::function<std::optional<QString>(const SaveDialogSettings& dialog)> ChooseSaveFileName;
  // Hands an address to the desktop's handler for it; the result is not examined.
  std::function<void(const QString& url)> OpenUrl;
};

// The desktop's own boxes, file dialog and URL handler.
DesktopServices QtDesktopServices();
