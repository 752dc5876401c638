/*
 * Runs one UDP capture through one of two back ends: a server bound to the port, or a watcher that
 * reads the port through packet sockets. The constructor picks one and starts it; from then on a
 * non-null watching_ sends stop requests, end state and counts to the watcher, a null one to the
 * server. Both hand datagrams to deliver_ and report their end through Ending(), so callbacks are
 * in place before either starts.
 */
#include "capture/datagram_receiver.h"

#include <stdexcept>
#include <utility>
#include <vector>

namespace capture {

DatagramReceiver::DatagramReceiver(const Options& options, Deliver deliver,
                                   std::function<void()> on_ended)
    : deliver_(std::move(deliver)), on_ended_(std::move(on_ended)) {
  if (options.watch) {
    StartWatching(options);
  } else {
    Bind(options);
  }
}

void DatagramReceiver::Bind(const Options& options) {
  UdpBinding& binding = server_.AddBinding();
  binding.IP = options.address;
  binding.Port = options.port;
  server_.SetReceiveBufferBytes(options.receive_buffer_bytes);
  server_.SetBatchPause(options.batch_pause);
  server_.SetOnUDPRead([this](UdpServer&, const ReceivedDatagram& datagram, const UdpBinding&) {
    deliver_(*this, datagram);
  });
  server_.SetOnListenerEnded([this] { Ending(); });
  server_.SetActive(true);
  // Read back after activation: options.port may be 0, and the kernel's choice is known only once
  // the socket is bound.
  port_ = server_.BoundPort();
  receive_buffer_bytes_ = server_.ReceiveBufferBytes();
}

void DatagramReceiver::StartWatching(const Options& options) {
  // Binding accepts 0 and lets the kernel choose, but watching needs a port that is named. The
  // check also keeps the 16-bit cast exact, as 65536 would become 0.
  if (options.port < 1 || options.port > 65535) {
    throw std::invalid_argument("a port to watch is from 1 to 65535");
  }
  port_ = static_cast<std::uint16_t>(options.port);
  std::vector<PacketSocket> sockets =
      PacketSocket::Open({.port = port_,
                          .address = options.address,
                          .interface_name = options.interface_name,
                          .receive_buffer_bytes = options.receive_buffer_bytes});
  // Read before the vector is moved into the watcher; front() needs at least one socket in it.
  receive_buffer_bytes_ = sockets.front().ReceiveBufferBytes();
  watcher_ = std::make_unique<PacketWatcher>(
      std::move(sockets), port_, watch_counters_,
      [this](const ReceivedDatagram& datagram) { deliver_(*this, datagram); },
      [this](const std::string& reason) {
        // The reason goes in before the flag, so a thread that sees watch_ended_ true can read the
        // finished string.
        watch_end_reason_ = reason;
        watch_ended_.store(true);
        Ending();
      },
      options.batch_pause);
  watching_ = watcher_.get();
  watcher_->Start();  // only now: the listener thread reads watching_
}

DatagramReceiver::~DatagramReceiver() {
  // The watcher is stopped and joined by its member's destructor, which runs first.
  server_.SetActive(false);
}

void DatagramReceiver::Ending() {
  if (on_ended_) {
    on_ended_();
  }
}

void DatagramReceiver::BeginStop() {
  if (watching_ != nullptr) {
    watching_->RequestStop();
  } else {
    server_.BeginDeactivate();
  }
}

void DatagramReceiver::Stop() {
  if (watching_ != nullptr) {
    watching_->Stop();
  } else {
    server_.SetActive(false);  // joins the listener, then closes the socket
  }
}

bool DatagramReceiver::Ended() const {
  return watching_ != nullptr ? watch_ended_.load() : server_.ListenerEnded();
}

std::optional<std::string> DatagramReceiver::EndedOnItsOwn() const {
  if (!Ended()) {
    return std::nullopt;
  }
  const std::string reason = watching_ != nullptr ? watch_end_reason_ : server_.EndReason();
  if (reason.empty()) {
    return std::nullopt;
  }
  return "The capture stopped: " + reason + ".";
}

ReceiveCounts DatagramReceiver::Counts() const {
  ReceiveCounts counts = watching_ != nullptr ? watch_counters_.Snapshot() : server_.Counts();
  // See UdpSocket::ReceiveBufferGranted.
  counts.receive_buffer_bytes = static_cast<std::uint64_t>(receive_buffer_bytes_ / 2);
  return counts;
}

std::uint16_t DatagramReceiver::BoundPort() const {
  return port_;
}

int DatagramReceiver::ReceiveBufferBytes() const {
  return receive_buffer_bytes_;
}

bool DatagramReceiver::Watching() const {
  return watching_ != nullptr;
}

}  // namespace capture
