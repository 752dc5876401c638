#include "cli/listen_delivery.h"

namespace cli {

void ListenDelivery::Handle(const ReceivedDatagram& datagram) noexcept {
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
    failure_ = std::current_exception();
    Finish();
    return;
  }
  const std::uint64_t delivered = delivered_.load(std::memory_order_relaxed) + 1;
  delivered_.store(delivered, std::memory_order_relaxed);
  if (limit_ && delivered >= *limit_) {
    Finish();
  }
}

void ListenDelivery::Tick(std::int64_t now_utc_ns) {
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

void ListenDelivery::Finish() noexcept {
  done_ = true;
  on_done_();
}

}  // namespace cli
