/*
 * Holds a server's settings and runs them as one listener while it is active. SetActive(true)
 * binds a socket per binding and hands them all to a new UdpListener, whose thread calls back with
 * datagrams and finally with the reason it ended. The listener pointer is the active state: while
 * it is set, the setters throw, which lets the thread read the settings without a lock. The end
 * reason crosses threads under the atomic listener_ended flag.
 */
#include "capture/udp/udp_server.h"

#include <atomic>
#include <deque>
#include <stdexcept>
#include <utility>
#include <vector>

#include "capture/udp/udp_listener.h"
#include "capture/udp/udp_socket.h"

namespace capture {

struct UdpServer::Impl {
  explicit Impl(UdpServer& owner) : server(owner) {}

  // A listener that ended on its own still counts as active here until SetActive(false) drops it.
  void RequireInactive(const char* what) const {
    if (listener) {
      throw std::logic_error(std::string(what) + " needs an inactive UDP server");
    }
  }

  // Binds everything before touching counts or state, so a bind that fails leaves the previous
  // run's figures readable, and the sockets already bound close as the vector unwinds.
  void Activate() {
    std::vector<UdpSocket> sockets;
    for (const UdpBinding& binding : bindings) {
      sockets.push_back(UdpSocket::Bind(binding.IP, binding.Port, receive_buffer_bytes));
    }
    counters.Reset();
    end_reason.clear();
    // Cleared before the thread exists: it may end at once, and a later store would wipe out its
    // true.
    listener_ended.store(false);
    try {
      listener = std::make_unique<UdpListener>(
          std::move(sockets), kBufferSize, counters,
          [this](std::size_t i, const ReceivedDatagram& datagram) {
            if (on_read) {
              // Sockets were made in binding order, so socket i belongs to binding i.
              on_read(server, datagram, bindings[i]);
            }
          },
          [this](const std::string& reason) { EndListener(reason); }, batch_pause);
    } catch (...) {
      // No thread is left to report its end, so the flag goes back to true here.
      listener_ended.store(true);
      throw;
    }
  }

  // Runs on the listener thread. The reason and the flag come first, so an owner woken by the
  // callback sees them; the flag's store publishes the reason.
  void EndListener(const std::string& reason) {
    end_reason = reason;
    listener_ended.store(true);
    if (on_listener_ended) {
      on_listener_ended();
    }
  }

  const UdpSocket& BoundSocket(std::size_t i) const {
    if (!listener) {
      throw std::out_of_range("the UDP server is not active");
    }
    return listener->Socket(i);
  }

  UdpServer& server;
  std::deque<UdpBinding> bindings;  // a deque keeps the references AddBinding hands out valid
  UdpReadEvent on_read;
  std::function<void()> on_listener_ended;
  int receive_buffer_bytes = kReceiveBufferBytes;
  std::chrono::microseconds batch_pause{0};
  ReceiveCounters counters;
  std::string end_reason;  // written by the listener before listener_ended turns true
  std::atomic<bool> listener_ended = true;
  std::unique_ptr<UdpListener> listener;  // set while active
};

UdpServer::UdpServer() : impl_(std::make_unique<Impl>(*this)) {}

UdpServer::~UdpServer() {
  SetActive(false);
}

UdpBinding& UdpServer::AddBinding() {
  impl_->RequireInactive("AddBinding");
  return impl_->bindings.emplace_back();
}

void UdpServer::SetOnUDPRead(UdpReadEvent handler) {
  impl_->RequireInactive("SetOnUDPRead");
  impl_->on_read = std::move(handler);
}

void UdpServer::SetOnListenerEnded(std::function<void()> on_listener_ended) {
  impl_->RequireInactive("SetOnListenerEnded");
  impl_->on_listener_ended = std::move(on_listener_ended);
}

void UdpServer::SetBatchPause(std::chrono::microseconds pause) {
  impl_->RequireInactive("SetBatchPause");
  impl_->batch_pause = pause;
}

void UdpServer::SetReceiveBufferBytes(int bytes) {
  impl_->RequireInactive("SetReceiveBufferBytes");
  impl_->receive_buffer_bytes = bytes;
}

void UdpServer::SetActive(bool active) {
  // Activating an active server changes nothing, and neither does stopping a stopped one.
  if (active && !impl_->listener) {
    impl_->Activate();
  } else if (!active) {
    impl_->listener.reset();  // joins the thread, then closes the sockets
  }
}

bool UdpServer::Active() const {
  return impl_->listener != nullptr;
}

void UdpServer::BeginDeactivate() {
  if (impl_->listener) {
    impl_->listener->RequestStop();
  }
}

bool UdpServer::ListenerEnded() const {
  return impl_->listener_ended.load();
}

std::string UdpServer::EndReason() const {
  // The flag is tested first because the listener may still be writing the string while it is
  // false.
  return impl_->listener_ended.load() ? impl_->end_reason : std::string();
}

ReceiveCounts UdpServer::Counts() const {
  return impl_->counters.Snapshot();
}

std::uint16_t UdpServer::BoundPort(std::size_t i) const {
  return impl_->BoundSocket(i).Port();
}

int UdpServer::ReceiveBufferBytes(std::size_t i) const {
  return impl_->BoundSocket(i).ReceiveBufferBytes();
}

}  // namespace capture
