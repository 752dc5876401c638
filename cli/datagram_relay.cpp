/*
 * Runs one thread that takes waiting datagrams in batches and passes them in order to handle_;
 * Finish closes the queue before joining, so those still waiting are handled first.
 */
#include "cli/datagram_relay.h"

#include <utility>

namespace cli {

DatagramRelay::DatagramRelay(std::function<void(const ReceivedDatagram&)> handle,
                             std::size_t waiting_bytes)
    : queue_(waiting_bytes), handle_(std::move(handle)), thread_(&DatagramRelay::Run, this) {}

DatagramRelay::~DatagramRelay() {
  Finish();
}

void DatagramRelay::Finish() {
  queue_.Close();
  if (thread_.joinable()) {
    thread_.join();
  }
}

void DatagramRelay::Run() noexcept {
  DatagramQueue::Batch batch;
  while (queue_.Take(batch)) {
    batch.ForEach(handle_);
  }
}

}  // namespace cli
