// Feeds flow-like log lines from a producer thread through a LineHandover into a shown LogView
// while the event loop runs as in the program, and prints the rate, how long the event loop kept
// an event waiting, the repaints and the resident memory per line.
//
//   log_view_bench [lines] [ascii|utf8] [lines per second]   (defaults: 1000000 ascii 0)
//
// "utf8" puts a non-ASCII field in every line, which the view measures character by character.
// A rate paces the producer like a steady export; 0 pushes as fast as the view takes lines.

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <thread>

#include "log/line_handover.h"
#include "main/logview/log_view.h"
#include "resident_memory.h"

namespace {

using Clock = std::chrono::steady_clock;

std::string FlowLine(std::size_t i, bool utf8) {
  char line[160];
  std::snprintf(line, sizeof line,
                "14.06.2024 10:%02zu:%02zu,14.06.2024 10:15:24,14.06.2024 10:15:29,"
                "10.0.%zu.%zu:%zu,192.0.2.200:80,%zu%s",
                i / 60 % 60, i % 60, i / 256 % 256, i % 256, 1024 + i % 60000, i % 100000,
                utf8 ? ",Gr\xC3\xB6\xC3\x9F"
                       "e"
                     : "");
  return line;
}

class PaintCounter : public QObject {
 public:
  int paints = 0;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint) {
      ++paints;
    }
    return QObject::eventFilter(watched, event);
  }
};

// Stands for the user: events posted from another thread every 5 ms, like input arriving. The
// longest time one waited for the event loop is how long the window could not answer.
class InputProbe : public QObject {
 public:
  static inline const auto kType = static_cast<QEvent::Type>(QEvent::registerEventType());

  struct Poke : QEvent {
    explicit Poke(Clock::time_point at) : QEvent(kType), posted(at) {}
    Clock::time_point posted;
  };

  std::chrono::milliseconds longest_wait{0};

 protected:
  bool event(QEvent* event) override {
    if (event->type() != kType) {
      return QObject::event(event);
    }
    const auto waited = Clock::now() - static_cast<Poke*>(event)->posted;
    longest_wait =
        std::max(longest_wait, std::chrono::duration_cast<std::chrono::milliseconds>(waited));
    return true;
  }
};

struct Options {
  std::size_t lines = 1'000'000;
  bool utf8 = false;
  double rate = 0;
};

Options ParseOptions(int argc, char** argv) {
  Options options;
  if (argc > 1) {
    options.lines = std::strtoul(argv[1], nullptr, 10);
  }
  options.utf8 = argc > 2 && std::string_view(argv[2]) == "utf8";
  if (argc > 3) {
    options.rate = std::strtod(argv[3], nullptr);
  }
  return options;
}

void Produce(LineHandover& handover, const Options& options) {
  const auto start = Clock::now();
  for (std::size_t i = 0; i < options.lines; ++i) {
    if (options.rate > 0 && i % 100 == 0) {
      std::this_thread::sleep_until(start + std::chrono::duration_cast<Clock::duration>(
                                                std::chrono::duration<double>(i / options.rate)));
    }
    handover.Push(FlowLine(i, options.utf8));
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
  }
  QApplication application(argc, argv);
  const Options options = ParseOptions(argc, argv);

  LogView view;
  view.resize(596, 341);
  view.show();
  PaintCounter paint_counter;
  view.viewport()->installEventFilter(&paint_counter);
  QCoreApplication::processEvents();
  const long baseline = ResidentBytes();

  LineHandover handover;
  view.AttachHandover(&handover);
  InputProbe probe;
  std::atomic<bool> produced = false;
  std::atomic<bool> finished = false;
  QTimer end_check;
  QObject::connect(&end_check, &QTimer::timeout, [&] {
    if (produced && !handover.HasPending()) {
      QCoreApplication::quit();
    }
  });

  const auto start = Clock::now();
  end_check.start(5);
  std::thread producer([&] {
    Produce(handover, options);
    produced = true;
  });
  std::thread poker([&] {
    while (!finished) {
      QCoreApplication::postEvent(&probe, new InputProbe::Poke(Clock::now()));
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  });
  QApplication::exec();
  const std::chrono::duration<double> seconds = Clock::now() - start;
  finished = true;
  producer.join();
  poker.join();

  const std::size_t shown = view.LineCount();
  const long resident = ResidentBytes() - baseline;
  QElapsedTimer whole_text_clock;
  whole_text_clock.start();
  const qsizetype characters = view.WholeText().size();
  const qint64 whole_text_ms = whole_text_clock.elapsed();
  view.AttachHandover(nullptr);

  std::printf("lines: %zu (%s, %zu bytes each)\n", shown, options.utf8 ? "utf8" : "ascii",
              FlowLine(0, options.utf8).size());
  std::printf("rate: %.0f lines/s (%.2f s)\n", static_cast<double>(options.lines) / seconds.count(),
              seconds.count());
  std::printf("longest wait of an input event: %lld ms; repaints: %d\n",
              static_cast<long long>(probe.longest_wait.count()), paint_counter.paints);
  std::printf("resident memory: %.1f bytes/line (%.1f MiB)\n",
              static_cast<double>(resident) / static_cast<double>(options.lines),
              static_cast<double>(resident) / (1 << 20));
  std::printf("whole text: %lld characters in %lld ms\n", static_cast<long long>(characters),
              static_cast<long long>(whole_text_ms));
  return shown == options.lines ? 0 : 1;
}
