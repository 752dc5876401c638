#pragma once

#include <functional>
#include <string>
#include <vector>

#include "capture/local_addresses.h"
#include "main/desktop_services.h"
#include "settings/settings_file.h"

// What the main window takes from outside itself: the desktop's boxes and dialogs, the host's
// address list and where the settings file lies. The defaults are the real ones.
struct TForm1Dependencies {
  DesktopServices desktop = QtDesktopServices();
  std::function<std::vector<std::string>()> list_local_addresses = capture::LocalIPv4Addresses;
  std::string settings_path = settings::SettingsFilePath();
};
