// The whole window under a NetFlow load: a real TForm1, shown offscreen, captures on 127.0.0.1
// while a sender thread sends NetFlow v5 datagrams over loopback at a paced rate. Prints, for the
// flow view (30 records a datagram) and the packet view, the highest sending rate at which every
// datagram gave all its lines, a longer run at the target rate, how the user-interface thread
// kept up meanwhile (worst gap of a 10 ms timer, worst wait of a posted event, repaints of the
// log view), and the resident memory per log line over about a million flow lines.
//
//   window_load_bench [--quick] [--flow-target LINES_PER_SECOND] [--no-follow]
//     --quick: short steps, for a smoke run (default ~2-4 minutes)
//     --flow-target: the flow view's rate held for the longer run (default 100000)
//     --no-follow: View > Follow New Lines unchecked, as a user reading the log meanwhile
//
// A timing tool, not a test: it exits 0 whatever the figures, 1 only when the setup fails.
// Build Release to measure; the figures depend on the machine's load, printed alongside.

#include <QApplication>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>

#include "main/logview/log_view.h"
#include "main/widgets/desktop_services.h"
#include "main/window/form1.h"
#include "settings/settings_place.h"
#include "window_load_run.h"

namespace {

struct BenchOptions {
  double flow_target = 100'000;   // lines/s held for the longer flow-view run
  double step_seconds = 3;        // sending time of one step of the rate search
  double sustained_seconds = 10;  // sending time of the run at the target rate
  int most_doublings = 8;
  int bisections = 4;
  bool follow = true;  // View > Follow New Lines
};

constexpr BenchOptions kQuickOptions{
    .step_seconds = 0.5, .sustained_seconds = 1, .most_doublings = 4, .bisections = 1};

// Below this share of the asked rate the sender, not the window, set the pace.
constexpr double kSenderKeptUp = 0.9;

constexpr ViewUnderLoad kFlowViewDefaults{.name = "flow",
                                          .flow = true,
                                          .records_per_datagram = 30,
                                          .lines_per_datagram = 30,
                                          .unit = "lines/s",
                                          .target = 100'000};
constexpr ViewUnderLoad kPacketView{.name = "packet",
                                    .flow = false,
                                    .records_per_datagram = 30,
                                    .lines_per_datagram = 1,
                                    .unit = "datagrams/s",
                                    .target = 30'000};

std::string LoadAverage() {
  std::ifstream loadavg("/proc/loadavg");
  std::string one, five, fifteen;
  loadavg >> one >> five >> fifteen;
  return one + " " + five + " " + fifteen;
}

// No box may block the run: every message goes to the terminal instead.
DesktopServices TerminalDesktop() {
  const auto print = [](const QString& caption, const QString& text) {
    std::fprintf(stderr, "[box] %s: %s\n", qPrintable(caption), qPrintable(text));
  };
  return DesktopServices{
      .ShowError = print,
      .ShowInformation = print,
      .ChooseSaveFileName = [](const SaveDialogSettings&) { return std::optional<QString>(); },
      .OpenUrl = [](const QString&) {}};
}

double AchievedRate(const ViewUnderLoad& view, const LoadOutcome& outcome) {
  return outcome.sent_per_second * view.lines_per_datagram;
}

bool SenderKeptUp(const ViewUnderLoad& view, const LoadOutcome& outcome, double rate) {
  return AchievedRate(view, outcome) >= kSenderKeptUp * rate;
}

void PrintStep(const ViewUnderLoad& view, double rate, const LoadOutcome& outcome) {
  std::printf(
      "  %-6s asked %7.0f %s, sent %7.0f: %9llu of %9llu lines; timer gap %5.1f ms, "
      "event wait %5.1f ms, %3.0f paints/s: %s\n",
      view.name.data(), rate, view.unit.data(), AchievedRate(view, outcome),
      static_cast<unsigned long long>(outcome.lines_logged),
      static_cast<unsigned long long>(outcome.lines_expected), outcome.ui.worst_timer_gap_ms,
      outcome.ui.worst_event_wait_ms, outcome.ui.PaintsPerSecond(),
      outcome.Passed() ? "pass" : "FAIL");
  std::fflush(stdout);
}

class RateSearch {
 public:
  RateSearch(WindowLoadRunner& runner, const ViewUnderLoad& view, const BenchOptions& options)
      : runner_(runner), view_(view), options_(options) {}

  // Doubles from a quarter of the target while every line arrives, then bisects.
  void Run() {
    double rate = view_.target / 4;
    for (int i = 0; i < options_.most_doublings; ++i, rate *= 2) {
      const LoadOutcome outcome = Try(rate);
      if (!outcome.Passed()) {
        break;
      }
      if (!SenderKeptUp(view_, outcome, rate)) {
        sender_limited_ = true;
        break;
      }
    }
    for (int i = 0; i < 4 && passing_ == 0 && failing_ > 0; ++i) {
      Try(failing_ / 2);
    }
    for (int i = 0; i < options_.bisections && passing_ > 0 && failing_ > passing_ * 1.05; ++i) {
      Try((passing_ + failing_) / 2);
    }
  }

  void PrintResult() const {
    if (best_achieved_ == 0) {
      std::printf("%s view: no rate passed\n", view_.name.data());
      return;
    }
    std::printf("%s view: highest rate with every line logged: %.0f %s%s (target %.0f)\n",
                view_.name.data(), best_achieved_, view_.unit.data(),
                sender_limited_ ? ", as fast as the sender went" : "", view_.target);
  }

 private:
  LoadOutcome Try(double rate) {
    const double per_second = rate / view_.lines_per_datagram;
    const auto datagrams =
        static_cast<std::uint64_t>(std::max(1.0, std::ceil(per_second * options_.step_seconds)));
    const LoadOutcome outcome = runner_.Run(view_, per_second, datagrams);
    PrintStep(view_, rate, outcome);
    if (outcome.Passed()) {
      passing_ = std::max(passing_, rate);
      best_achieved_ = std::max(best_achieved_, AchievedRate(view_, outcome));
    } else {
      failing_ = failing_ == 0 ? rate : std::min(failing_, rate);
    }
    return outcome;
  }

  WindowLoadRunner& runner_;
  const ViewUnderLoad& view_;
  const BenchOptions& options_;
  double passing_ = 0;  // highest asked rate that passed
  double failing_ = 0;  // lowest asked rate that failed
  double best_achieved_ = 0;
  bool sender_limited_ = false;
};

// The target rate held for longer; returns its outcome.
LoadOutcome RunAtTarget(WindowLoadRunner& runner, const ViewUnderLoad& view,
                        const BenchOptions& options) {
  const double per_second = view.target / view.lines_per_datagram;
  const auto datagrams =
      static_cast<std::uint64_t>(std::ceil(per_second * options.sustained_seconds));
  std::printf("%s view at the target rate for %.0f s:\n", view.name.data(),
              options.sustained_seconds);
  const LoadOutcome outcome = runner.Run(view, per_second, datagrams);
  PrintStep(view, view.target, outcome);
  return outcome;
}

void PrintMemory(const LoadOutcome& outcome) {
  const long grown = outcome.resident_after - outcome.resident_before;
  std::printf("resident memory of the log: %.1f bytes per line over %llu lines (%+.1f MiB)\n",
              static_cast<double>(grown) /
                  static_cast<double>(std::max<std::uint64_t>(outcome.lines_logged, 1)),
              static_cast<unsigned long long>(outcome.lines_logged),
              static_cast<double>(grown) / (1 << 20));
}

ViewUnderLoad FlowView(const BenchOptions& options) {
  ViewUnderLoad view = kFlowViewDefaults;
  view.target = options.flow_target;
  return view;
}

// A short capture first, so that fonts, caches and the heap are warm before anything is
// measured; it also shows what a line looks like.
void WarmUp(WindowLoadRunner& runner, TForm1& form) {
  const LoadOutcome outcome = runner.Run(kFlowViewDefaults, 1000, 100);
  const QString text = form.Memo1->WholeText();
  const QStringList lines = text.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
  const qsizetype header = lines.value(0).size() + 2;
  const double per_line =
      static_cast<double>(text.size() - header) /
          static_cast<double>(std::max<std::uint64_t>(outcome.lines_logged, 1)) -
      2;  // CR LF
  std::printf("socket receive buffer: %d bytes; a flow line has %.1f characters, e.g.\n  %s\n",
              outcome.receive_buffer_bytes, per_line, qPrintable(lines.value(1)));
}

int RunBench(const BenchOptions& options) {
  QTemporaryDir settings_dir;
  if (!settings_dir.isValid()) {
    std::fprintf(stderr, "cannot make a temporary folder for the settings file\n");
    return 1;
  }
  const std::string settings_path =
      settings_dir.filePath(QStringLiteral("quorvex.ini")).toStdString();
  const settings::SettingsPlace settings_place{.read_path = settings_path,
                                               .write_path = settings_path};
  TForm1 form(
      TForm1Dependencies{.desktop = TerminalDesktop(),
                         .find_settings_place = [settings_place] { return settings_place; }});
  form.show();
  form.FollowNewLines1->setChecked(options.follow);
  QApplication::processEvents();
  WindowLoadRunner runner(form);
  std::printf("following new lines: %s\n", options.follow ? "on" : "off");

  std::printf("load average before: %s\n", LoadAverage().c_str());
  WarmUp(runner, form);

  const ViewUnderLoad flow_view = FlowView(options);
  PrintMemory(RunAtTarget(runner, flow_view, options));
  std::printf("flow view, rate search:\n");
  RateSearch flow(runner, flow_view, options);
  flow.Run();

  RunAtTarget(runner, kPacketView, options);
  std::printf("packet view, rate search:\n");
  RateSearch packet(runner, kPacketView, options);
  packet.Run();

  flow.PrintResult();
  packet.PrintResult();
  std::printf("load average after: %s\n", LoadAverage().c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
  }
  QApplication application(argc, argv);
  BenchOptions options;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument(argv[i]);
    if (argument == "--quick") {
      const BenchOptions chosen = options;
      options = kQuickOptions;
      options.flow_target = chosen.flow_target;
      options.follow = chosen.follow;
    } else if (argument == "--flow-target" && i + 1 < argc && std::atof(argv[i + 1]) > 0) {
      options.flow_target = std::atof(argv[++i]);
    } else if (argument == "--no-follow") {
      options.follow = false;
    } else {
      std::fprintf(stderr,
                   "usage: window_load_bench [--quick] [--flow-target LINES_PER_SECOND] "
                   "[--no-follow]\n");
      return 2;
    }
  }
  try {
    return RunBench(options);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "window_load_bench: %s\n", error.what());
    return 1;
  }
}
