/*
 * Walks the log line by line from the selection, once around, until LineMatcher reports a match or
 * the walk is back where it began. Step() runs one time-limited slice and queues the next through
 * a zero timer. Between slices line_ and wrapped_ hold the walk's position, and generation_ tells
 * a queued slice whether its search is still the current one. A walk that runs its course ends in
 * End(), which emits Finished, possibly before Start() has returned.
 */
#include "main/logview/log_finder.h"

#include <QTimer>

#include <algorithm>

#include "main/logview/log_view.h"

namespace {

// Each slice stops after this long, well under a frame, so paints and input come between.
constexpr qint64 kSliceMs = 8;
constexpr std::size_t kLinesBetweenClockReads = 256;

}  // namespace

LogFinder::LogFinder(LogView* view, QObject* parent) : QObject(parent), view_(view) {}

void LogFinder::Start(const LogQuery& query, Direction direction) {
  ++generation_;
  matcher_ = std::make_unique<LineMatcher>(query);
  error_ = matcher_->Error();
  if (!matcher_->Valid() || !view_) {
    End(false);
    return;
  }
  direction_ = direction;
  start_ = direction == Direction::kForward ? view_->SelectionEnd() : view_->SelectionStart();
  line_ = start_.line;
  wrapped_ = false;
  running_ = true;
  Step();
}

// Finished is not emitted for a cancelled search.
void LogFinder::Cancel() {
  ++generation_;
  running_ = false;
}

void LogFinder::Step() {
  if (!running_ || !view_) {
    return;
  }
  const LogText& text = view_->Text();
  slice_.start();
  // Go by the result here, not by running_: a slot on Finished may already have started another
  // search, which queues its own slices.
  const bool ended = direction_ == Direction::kForward ? StepForward(text) : StepBackward(text);
  if (!ended) {
    const unsigned generation = generation_;
    QTimer::singleShot(0, this, [this, generation] {
      if (generation == generation_) {
        Step();
      }
    });
  }
}

bool LogFinder::StepForward(const LogText& text) {
  for (std::size_t done = 0;; ++done) {
    if (done % kLinesBetweenClockReads == kLinesBetweenClockReads - 1 &&
        slice_.elapsed() >= kSliceMs) {
      return false;
    }
    const std::size_t last = text.LineCount() - 1;  // the log may have grown or been edited
    if (!wrapped_ && line_ > last) {
      wrapped_ = true;
      line_ = 0;
    }
    if (wrapped_ && (line_ > start_.line || line_ > last)) {
      End(false);
      return true;
    }
    const std::string_view line = text.Line(line_);
    const std::size_t from = !wrapped_ && line_ == start_.line ? start_.column : 0;
    if (const std::optional<ByteRange> match = matcher_->First(line, from)) {
      if (!(wrapped_ && line_ == start_.line && match->begin >= start_.column)) {
        Found(line_, *match);
        return true;
      }
    }
    ++line_;
  }
}

bool LogFinder::StepBackward(const LogText& text) {
  for (std::size_t done = 0;; ++done) {
    if (done % kLinesBetweenClockReads == kLinesBetweenClockReads - 1 &&
        slice_.elapsed() >= kSliceMs) {
      return false;
    }
    const std::size_t last = text.LineCount() - 1;
    if (wrapped_ && line_ < start_.line) {
      End(false);
      return true;
    }
    line_ = std::min(line_, last);
    const std::string_view line = text.Line(line_);
    const bool first_line = !wrapped_ && line_ == start_.line;
    // One past the size lets Last() accept a match anywhere in the line.
    const std::size_t before = first_line ? std::min(start_.column, line.size()) : line.size() + 1;
    if (const std::optional<ByteRange> match = matcher_->Last(line, before)) {
      if (!(wrapped_ && line_ == start_.line && match->begin < start_.column)) {
        Found(line_, *match);
        return true;
      }
    }
    // line_ is unsigned, so the wrap has to come before the decrement.
    if (line_ == 0) {
      if (wrapped_) {
        End(false);
        return true;
      }
      wrapped_ = true;
      line_ = last;
      continue;
    }
    --line_;
  }
}

void LogFinder::Found(std::size_t line, const ByteRange& range) {
  view_->Select({line, range.begin}, {line, range.end});
  End(true);
}

void LogFinder::End(bool found) {
  running_ = false;
  emit Finished(found);
}
