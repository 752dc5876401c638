#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "capture/udp/local_addresses.h"
#include "capture/watch/packet_socket.h"
#include "log/limited_log_sink.h"
#include "main/widgets/desktop_services.h"
#include "settings/settings_place.h"

// What the main window takes from outside itself: the desktop's boxes and dialogs, the host's
// address list, where the settings file lies and how much memory the log may take. The defaults
// are the real ones. The settings place is found each time it is needed, inside the handlers that
// report a failure to find it.
struct TForm1Dependencies {
  DesktopServices desktop = QtDesktopServices();
  std::function<std::vector<std::string>()> list_local_addresses = capture::LocalIPv4Addresses;
  std::function<settings::SettingsPlace()> find_settings_place = settings::FindSettingsPlace;
  // How many bytes the log's lines may take before a capture stops as "the log is full".
  std::size_t log_limit_bytes = DefaultLogLimitBytes();
  // How long Diagnose Reception watches the port.
  std::chrono::milliseconds doctor_watch = std::chrono::seconds(10);
  // Whether a port in use can be watched: packet sockets need CAP_NET_RAW.
  std::function<bool()> can_watch = capture::CanWatch;
};
