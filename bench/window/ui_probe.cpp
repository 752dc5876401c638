/*
 * Measures how responsive the event loop stays between Start and Stop. A timer records the longest
 * gap between its ticks, while a second thread posts time-stamped events whose handler records the
 * longest wait. An event filter counts the paints of the watched widget. That thread only posts,
 * so the figures stay on the thread of the event loop and need no lock.
 */
#include "ui_probe.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

#include <algorithm>
#include <stop_token>

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::chrono::milliseconds kTickInterval{10};
constexpr std::chrono::milliseconds kPostInterval{5};

// Taken from Qt's registry at run time, so that it cannot clash with another registered event
// type.
const QEvent::Type kPokeType = static_cast<QEvent::Type>(QEvent::registerEventType());

struct Poke : QEvent {
  explicit Poke(Clock::time_point at) : QEvent(kPokeType), posted(at) {}
  Clock::time_point posted;
};

double Milliseconds(Clock::duration duration) {
  return std::chrono::duration<double, std::milli>(duration).count();
}

}  // namespace

UiProbe::UiProbe(QWidget* painted) : painted_(painted) {
  ticker_.setTimerType(Qt::PreciseTimer);
  ticker_.setInterval(kTickInterval);
  connect(&ticker_, &QTimer::timeout, this, [this] { Tick(); });
  painted_->installEventFilter(this);
}

UiProbe::~UiProbe() {
  painted_->removeEventFilter(this);
}

void UiProbe::Start() {
  started_ = last_tick_ = Clock::now();
  worst_gap_ = worst_wait_ = {};
  paints_ = 0;
  running_ = true;
  ticker_.start();
  poster_ = std::jthread([this](std::stop_token stop) {
    while (!stop.stop_requested()) {
      // postEvent may be called from any thread and takes ownership of the event, which Qt deletes
      // after delivery.
      QCoreApplication::postEvent(this, new Poke(Clock::now()));
      std::this_thread::sleep_for(kPostInterval);
    }
  });
}

UiProbe::Figures UiProbe::Stop() {
  poster_ = {};  // requests the stop and joins
  ticker_.stop();
  running_ = false;
  const Clock::time_point now = Clock::now();
  // A tick that is overdue counts too: the loop was busy until now.
  worst_gap_ = std::max(worst_gap_, now - last_tick_);
  return Figures{.seconds = std::chrono::duration<double>(now - started_).count(),
                 .worst_timer_gap_ms = Milliseconds(worst_gap_),
                 .worst_event_wait_ms = Milliseconds(worst_wait_),
                 .paints = paints_};
}

bool UiProbe::eventFilter(QObject* watched, QEvent* event) {
  if (running_ && watched == painted_ && event->type() == QEvent::Paint) {
    ++paints_;
  }
  // The base class lets the event through, so a counted paint still reaches the widget.
  return QObject::eventFilter(watched, event);
}

bool UiProbe::event(QEvent* event) {
  if (event->type() != kPokeType) {
    return QObject::event(event);
  }
  // A poke delivered while the probe is stopped is consumed without changing the figures.
  if (running_) {
    worst_wait_ = std::max(worst_wait_, Clock::now() - static_cast<Poke*>(event)->posted);
  }
  return true;
}

void UiProbe::Tick() {
  const Clock::time_point now = Clock::now();
  worst_gap_ = std::max(worst_gap_, now - last_tick_);
  last_tick_ = now;
}
