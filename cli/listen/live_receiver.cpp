#include "cli/listen/live_receiver.h"

#include <chrono>

namespace cli {
namespace {

// A collector's exports come in bursts: a short pause once the socket runs empty lets each burst
// be read in a few batches instead of one wake-up per datagram.
constexpr std::chrono::microseconds kBatchPause{500};

}  // namespace

capture::DatagramReceiver::Options LiveReceiverOptions(const std::string& bind, std::uint16_t port,
                                                       std::optional<int> receive_buffer_bytes,
                                                       const WatchOptions& watch) {
  capture::DatagramReceiver::Options options;
  options.address = bind;
  options.port = port;
  options.batch_pause = kBatchPause;
  options.receive_buffer_bytes = receive_buffer_bytes.value_or(options.receive_buffer_bytes);
  options.watch = watch.watch;
  options.interface_name = watch.interface_name;
  return options;
}

const char* DropsOwner(const capture::DatagramReceiver& receiver) {
  return receiver.Watching() ? "the packet socket" : "the kernel";
}

std::uint64_t DroppedDatagrams(const capture::ReceiveCounts& counts) {
  return counts.kernel_drops + counts.too_long + counts.receive_errors;
}

}  // namespace cli
