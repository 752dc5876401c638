#include "cli/listen/listen_delivery.h"

#include <algorithm>

namespace cli {

void ListenDelivery::Handle(const capture::ReceivedDatagram& datagram) noexcept {
  if (done_) {
    return;
  }
  try {
    {
      const std::lock_guard lock(decoder_mutex_);
      const netflow::DatagramSummary summary = printer_.Print(datagram, output_.Buffer());
      if (observer_ != nullptr) {
        observer_->OnDatagram(datagram, summary, printer_.Decoder());
      }
    }
    output_.LinesAdded();  // may wait for the output: outside the lock
  } catch (...) {
    Fail();
    return;
  }
  const std::uint64_t delivered = delivered_.load(std::memory_order_relaxed) + 1;
  delivered_.store(delivered, std::memory_order_relaxed);
  if (limit_ && delivered >= *limit_) {
    Finish();
  }
}

LineOutput::Clock::time_point ListenDelivery::Tick() noexcept {
  if (done_) {
    return LineOutput::Clock::time_point::max();
  }
  try {
    return output_.FlushIfDue(LineOutput::Clock::now());
  } catch (...) {
    Fail();
    return LineOutput::Clock::time_point::max();
  }
}

void ListenDelivery::End() noexcept {
  // Without a datagram there is only the header, which the main thread writes once the capture
  // has started: a capture that fails to start leaves an old file as it was.
  if (failure_ || Delivered() == 0) {
    return;
  }
  try {
    output_.Flush();
  } catch (...) {
    Fail();
  }
}

std::uint64_t ListenDelivery::NotWritten(std::uint64_t received) const {
  const std::uint64_t wanted = limit_ ? std::min(received, *limit_) : received;
  return wanted - std::min(wanted, output_.WrittenDatagrams());
}

void ListenDelivery::ExpireByClock(std::int64_t now_utc_ns) {
  const std::lock_guard lock(decoder_mutex_);
  printer_.ExpireDecoder(now_utc_ns);
  if (observer_ != nullptr) {
    observer_->OnDecoderTick(printer_.Decoder());
  }
}

void ListenDelivery::RethrowFailure() const {
  if (failure_) {
    std::rethrow_exception(failure_);
  }
}

void ListenDelivery::Fail() noexcept {
  failure_ = std::current_exception();
  Finish();
}

void ListenDelivery::Finish() noexcept {
  done_ = true;
  on_done_();
}

}  // namespace cli
