#pragma once

#include <QObject>
#include <QTimer>

#include <chrono>
#include <thread>

class QEvent;
class QWidget;

// Watches the user-interface thread during a load: how late a 10 ms timer fired at worst, how
// long an event posted from another thread (as input arrives) waited at worst, and how often the
// watched widget was painted. Create, start and stop it on the user-interface thread.
class UiProbe : public QObject {
 public:
  struct Figures {
    double seconds = 0;
    double worst_timer_gap_ms = 0;   // longest time between two ticks of the 10 ms timer
    double worst_event_wait_ms = 0;  // longest time a posted event waited for the loop
    int paints = 0;

    double PaintsPerSecond() const { return seconds > 0 ? paints / seconds : 0; }
  };

  explicit UiProbe(QWidget* painted);
  ~UiProbe() override;
  UiProbe(const UiProbe&) = delete;
  UiProbe& operator=(const UiProbe&) = delete;

  void Start();
  Figures Stop();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  bool event(QEvent* event) override;

 private:
  using Clock = std::chrono::steady_clock;

  void Tick();

  QWidget* const painted_;
  QTimer ticker_;
  bool running_ = false;
  Clock::time_point started_;
  Clock::time_point last_tick_;
  Clock::duration worst_gap_{};
  Clock::duration worst_wait_{};
  int paints_ = 0;
  std::jthread poster_;
};
