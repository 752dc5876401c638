#pragma once

#include <cstdint>
#include <string_view>

#include "ui_probe.h"

class TForm1;

// One view of the window under load: what a datagram carries and what it gives in the log.
struct ViewUnderLoad {
  std::string_view name;
  bool flow = false;  // CheckBox2
  int records_per_datagram = 30;
  int lines_per_datagram = 30;
  std::string_view unit;  // of the rates: "lines/s" or "datagrams/s"
  double target = 0;      // in unit
};

// What one capture under load gave.
struct LoadOutcome {
  std::uint64_t datagrams_asked = 0;
  std::uint64_t datagrams_sent = 0;
  double sent_per_second = 0;  // datagrams, as the sender achieved them
  std::uint64_t lines_expected = 0;
  std::uint64_t lines_logged = 0;  // header not counted
  UiProbe::Figures ui;
  int receive_buffer_bytes = 0;  // granted to the capture's socket
  long resident_before = 0;      // bytes, after Start cleared the log
  long resident_after = 0;       // bytes, after Stop, the lines still in the log

  bool Passed() const {
    return datagrams_sent == datagrams_asked && lines_logged == lines_expected;
  }
};

// Drives the real window: Start on 127.0.0.1 (or "Any") with port 0, datagrams sent over
// loopback by a sender thread while this thread runs the event loop, then Stop and count.
class WindowLoadRunner {
 public:
  explicit WindowLoadRunner(TForm1& form);

  // Throws when the capture cannot start or the sender fails.
  LoadOutcome Run(const ViewUnderLoad& view, double datagrams_per_second, std::uint64_t datagrams);

 private:
  void StartCapture(const ViewUnderLoad& view);
  void WaitForLines(std::uint64_t expected);
  std::uint64_t LoggedLines();

  TForm1& form_;
  UiProbe probe_;
};
