#include "capture/udp_listener.h"

#include <poll.h>

#include <utility>

#include "posix/retry_on_eintr.h"

namespace capture {
namespace {

// Datagrams taken from one socket before the others get a turn.
constexpr int kBurst = 64;

}  // namespace

UdpListener::UdpListener(std::vector<UdpSocket> sockets, std::size_t buffer_size, Deliver deliver,
                         std::function<void()> on_ended)
    : sockets_(std::move(sockets)),
      buffer_(buffer_size),
      deliver_(std::move(deliver)),
      on_ended_(std::move(on_ended)),
      thread_(&UdpListener::Run, this) {}

UdpListener::~UdpListener() {
  RequestStop();
  thread_.join();
}

void UdpListener::RequestStop() noexcept {
  stop_requested_.store(true, std::memory_order_release);
  wake_.Raise();
}

bool UdpListener::StopRequested() const noexcept {
  return stop_requested_.load(std::memory_order_acquire);
}

void UdpListener::Run() noexcept {
  try {
    Listen();
  } catch (...) {
    // Only a lack of memory gets here; the listener ends as after a stop.
  }
  try {
    on_ended_();
  } catch (...) {
    // Nothing may leave the thread.
  }
}

void UdpListener::Listen() {
  std::vector<pollfd> watched{{.fd = wake_.Fd(), .events = POLLIN, .revents = 0}};
  for (const UdpSocket& socket : sockets_) {
    watched.push_back({.fd = socket.Fd(), .events = POLLIN, .revents = 0});
  }
  while (!StopRequested() && WaitUntilReadable(watched)) {
    for (std::size_t i = 0; i < sockets_.size(); ++i) {
      if (watched[i + 1].revents != 0) {
        Drain(i);
      }
    }
  }
}

bool UdpListener::WaitUntilReadable(std::vector<pollfd>& watched) {
  const int ready = posix::RetryOnEintr([&] { return ::poll(watched.data(), watched.size(), -1); });
  // poll fails only for want of memory or on a fault of ours: ending beats spinning.
  return ready > 0 && watched[0].revents == 0;
}

void UdpListener::Drain(std::size_t socket_index) {
  for (int taken = 0; taken < kBurst && !StopRequested(); ++taken) {
    const Reception reception = sockets_[socket_index].Receive(buffer_);
    if (reception.status == Reception::Status::kQueueEmpty) {
      return;
    }
    if (reception.status != Reception::Status::kDatagram) {
      continue;
    }
    try {
      deliver_(socket_index, std::span(buffer_.data(), reception.size), reception.peer);
    } catch (...) {
      // A failing read event loses its own datagram only; the next one is handled as usual.
    }
  }
}

}  // namespace capture
