#include "cli/listen_delivery.h"

namespace cli {

void ListenDelivery::Handle(const ReceivedDatagram& datagram) noexcept {
  if (done_) {
    return;
  }
  try {
    const netflow::DatagramSummary summary = printer_.Print(datagram, output_.Buffer());
    if (observer_ != nullptr) {
      observer_->OnDatagram(datagram, summary, printer_.Decoder());
    }
    output_.LinesAdded();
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
