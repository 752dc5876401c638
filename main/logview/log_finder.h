#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>

#include <cstddef>
#include <memory>

#include "log/log_text.h"
#include "main/logview/line_matcher.h"

class LogView;

// Finds the next or the previous match of a query in a log view, also while the log grows. It
// reads the view's text in slices of a few milliseconds from the event loop, so a log of
// millions of lines never holds up painting or input; the text is only ever changed on this
// thread, so it needs no lock and no copy. Forward it starts behind the selection and wraps
// from the end (as it then stands) to the top; backward it starts before the selection and
// wraps from the end. A match is selected and scrolled into view.
class LogFinder final : public QObject {
  Q_OBJECT

 public:
  enum class Direction { kForward, kBackward };

  explicit LogFinder(LogView* view, QObject* parent = nullptr);

  // Replaces a search under way. An empty pattern or a broken regular expression ends it at
  // once with Finished(false) and the reason in Error().
  void Start(const LogQuery& query, Direction direction);
  void Cancel();
  bool Running() const { return running_; }
  QString Error() const { return error_; }

 signals:
  void Finished(bool found);

 private:
  void Step();
  bool StepForward(const LogText& text);   // true when the search has ended
  bool StepBackward(const LogText& text);  // true when the search has ended
  void Found(std::size_t line, const ByteRange& range);
  void End(bool found);

  QPointer<LogView> view_;
  std::unique_ptr<LineMatcher> matcher_;
  Direction direction_ = Direction::kForward;
  TextPosition start_;    // where the search began
  std::size_t line_ = 0;  // the next line to look at
  bool wrapped_ = false;  // past the end (forward) or the top (backward) once
  bool running_ = false;
  unsigned generation_ = 0;  // a slice of a replaced search does nothing
  QString error_;
  QElapsedTimer slice_;
};
