#pragma once

#include <functional>
#include <string>
#include <vector>

#include "capture/local_addresses.h"
#include "main/desktop_services.h"
#include "settings/settings_place.h"

// What the main window takes from outside itself: the desktop's boxes and dialogs, the host's
// address list and where the settings file lies. The defaults are the real ones. The settings
// place is found each time it is needed, inside the handlers that report a failure to find it.
struct TForm1Dependencies {
  DesktopServices desktop = QtDesktopServices();
  std::function<std::vector<std::string>()> list_local_addresses = capture::LocalIPv4Addresses;
  std::function<settings::SettingsPlace()> find_settings_place = settings::FindSettingsPlace;
};
