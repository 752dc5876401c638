/*
 * Binds one UDP socket per configured binding and lets a single listener thread pass their
 * datagrams to the owner's read handler. Sockets are bound in the order of the bindings, so one
 * index means the same entry in both lists. A non-null listener is what counts as active: the
 * setters refuse to run while it exists, which lets the listener thread use the handlers without a
 * lock. The end of that thread is published through an atomic flag, which stays readable whether
 * or not a listener exists.
 */
#include "capture/udp_server.h"

#include <atomic>
#include <deque>
#include <stdexcept>
#include <utility>
#include <vector>

#include "capture/ipv4_text.h"
#include "capture/udp_listener.h"
#include "capture/udp_socket.h"

namespace capture {

struct UdpServer::Impl {
  explicit Impl(UdpServer& owner) : server(owner) {}

  void RequireInactive(const char* what) const {
    if (listener) {
      throw std::logic_error(std::string(what) + " needs an inactive UDP server");
    }
  }

  // The sockets stay local until all are bound. If the third bind throws, the first two close on
  // unwinding and the server remains inactive.
  void Activate() {
    std::vector<UdpSocket> sockets;
    for (const UdpBinding& binding : bindings) {
      sockets.push_back(UdpSocket::Bind(binding.IP, binding.Port, kReceiveBufferBytes));
    }
    // Cleared before the thread starts: a listener that ended at once would otherwise have its
    // true overwritten by this false.
    listener_ended.store(false);
    try {
      listener = std::make_unique<UdpListener>(
          std::move(sockets), kBufferSize,
          [this](std::size_t i, std::span<const std::uint8_t> data, const Ipv4Peer& peer) {
            Deliver(bindings[i], data, peer);
          },
          [this] { EndListener(); });
    } catch (...) {
      listener_ended.store(true);
      throw;
    }
  }

  // Runs on the listener thread.
  void Deliver(UdpBinding& binding, std::span<const std::uint8_t> data, const Ipv4Peer& peer) {
    binding.PeerIP = DottedQuad(peer.address);
    binding.PeerPort = peer.port;
    if (on_read) {
      on_read(server, data, binding);
    }
  }

  // Runs on the listener thread. The flag comes first, so an owner woken by the callback sees it.
  void EndListener() {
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
  std::atomic<bool> listener_ended = true;
  // Declared last, so it is destroyed first and the thread is joined before the handlers and
  // bindings it uses go away.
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

// Asking for the current state again does nothing. After BeginDeactivate() the listener object
// still exists, so a restart takes false first, then true.
void UdpServer::SetActive(bool active) {
  if (active && !impl_->listener) {
    impl_->Activate();
  } else if (!active) {
    impl_->listener.reset();  // joins the thread, then closes the sockets
  }
}

bool UdpServer::Active() const {
  return impl_->listener != nullptr;
}

// The listener pointer stays set, so Active() remains true and the sockets remain open until
// SetActive(false).
void UdpServer::BeginDeactivate() {
  if (impl_->listener) {
    impl_->listener->RequestStop();
  }
}

bool UdpServer::ListenerEnded() const {
  return impl_->listener_ended.load();
}

std::uint16_t UdpServer::BoundPort(std::size_t i) const {
  return impl_->BoundSocket(i).Port();
}

int UdpServer::ReceiveBufferBytes(std::size_t i) const {
  return impl_->BoundSocket(i).ReceiveBufferBytes();
}

}  // namespace capture
