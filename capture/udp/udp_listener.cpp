#include "capture/udp/udp_listener.h"

#include <poll.h>

#include <cerrno>
#include <new>
#include <system_error>
#include <thread>
#include <utility>

#include "capture/listener/batch_pause.h"
#include "posix/retry_on_eintr.h"

namespace capture {
namespace {

// Datagrams taken from one socket before the others get a turn.
constexpr std::size_t kBurst = 64;
// Datagrams taken in one system call: a busy export costs one call per batch, not per datagram.
constexpr std::size_t kBatch = 32;

// Errors that say the socket itself is unusable: receiving again would only spin.
bool SocketIsBroken(int error) {
  return error == EBADF || error == ENOTSOCK || error == EFAULT || error == EINVAL;
}

// Why the listener cannot go on: what failed, and the system's word for it. Not polymorphic on
// purpose: it is caught where descriptors may have run out, and the sanitizers' check of a
// polymorphic object's type reads /proc for it.
struct ListenerFailure {
  ListenerFailure(const std::string& what_failed, int error_number)
      : reason(what_failed + " (" + std::system_category().message(error_number) + ")") {}
  std::string reason;
};

}  // namespace

UdpListener::UdpListener(std::vector<UdpSocket> sockets, std::size_t buffer_size,
                         ReceiveCounters& counters, Deliver deliver, Ended on_ended,
                         std::chrono::microseconds batch_pause)
    : sockets_(std::move(sockets)),
      slot_size_(buffer_size),
      buffer_(kBatch * buffer_size),
      receptions_(kBatch),
      counters_(counters),
      kernel_drops_seen_(sockets_.size(), 0),
      deliver_(std::move(deliver)),
      on_ended_(std::move(on_ended)),
      batch_pause_(BoundedBatchPause(batch_pause, SmallestReceiveBuffer(sockets_))) {
  thread_.Start([this] { Run(); });
}

UdpListener::~UdpListener() = default;  // thread_ stops and joins first, being the last member

void UdpListener::RequestStop() noexcept {
  thread_.RequestStop();
}

void UdpListener::Run() noexcept {
  std::string reason;
  try {
    Listen();
  } catch (ListenerFailure& failure) {
    reason = std::move(failure.reason);
  } catch (const std::bad_alloc&) {
    reason = "out of memory";
  } catch (...) {
    reason = "an unexpected error";
  }
  try {
    ReadKernelDrops();  // drops after the last datagram show only here
    on_ended_(reason);
  } catch (...) {
    // Nothing may leave the thread.
  }
}

void UdpListener::Listen() {
  std::vector<pollfd> watched = thread_.WaitSet(sockets_);
  while (!thread_.StopRequested() && WaitUntilReadable(watched)) {
    bool ran_empty = false;
    for (std::size_t i = 0; i < sockets_.size(); ++i) {
      if ((watched[i + 1].revents & POLLNVAL) != 0) {
        throw ListenerFailure("the socket was closed", EBADF);
      }
      if (watched[i + 1].revents != 0) {
        ran_empty = Drain(i) || ran_empty;
      }
    }
    if (ran_empty && batch_pause_ > std::chrono::microseconds::zero()) {
      std::this_thread::sleep_for(batch_pause_);  // a stop request waits this long at most
    }
  }
}

// False once the wake signal is raised; throws when the wait itself fails, which only a lack of
// memory or a fault of ours can cause: ending beats spinning.
bool UdpListener::WaitUntilReadable(std::vector<pollfd>& watched) {
  // Drops left unread wait no longer than one interval of quiet.
  const int timeout_ms = drops_unread_ ? static_cast<int>(kDropsReadInterval.count()) : -1;
  const int ready =
      posix::RetryOnEintr([&] { return ::poll(watched.data(), watched.size(), timeout_ms); });
  if (ready < 0) {
    throw ListenerFailure("the wait for datagrams failed", errno);
  }
  if (ready == 0) {
    ReadKernelDrops();
  }
  return !ListenerThread::Woken(watched);
}

// The queue ran empty: the drops since the last datagram are known now. Reading them costs a
// system call, so a busy socket that empties again and again has them read once an interval.
void UdpListener::QuietMoment() {
  const Clock::time_point now = Clock::now();
  if (now - drops_read_at_ < kDropsReadInterval) {
    drops_unread_ = true;
    return;
  }
  ReadKernelDrops();
}

// True when the socket ran empty, false when it had its turn or an error waits.
bool UdpListener::Drain(std::size_t socket_index) {
  for (std::size_t taken = 0; taken < kBurst;) {
    const std::size_t count =
        sockets_[socket_index].ReceiveMany(buffer_, slot_size_, std::span(receptions_));
    for (std::size_t i = 0; i < count; ++i) {
      const Reception& reception = receptions_[i];
      if (reception.status == Reception::Status::kQueueEmpty) {
        QuietMoment();
        return true;
      }
      if (thread_.StopRequested()) {
        return false;  // the rest stays unread, as if it had come after the stop
      }
      Take(socket_index, reception, std::span(buffer_).subspan(i * slot_size_, slot_size_));
      if (reception.status == Reception::Status::kError) {
        return false;  // a pending socket error is reported once; the next poll tells the rest
      }
    }
    if (count < receptions_.size()) {
      QuietMoment();  // fewer than asked for: nothing more waited, or an error waits for the poll
      return true;
    }
    taken += count;
  }
  return false;
}

void UdpListener::Take(std::size_t socket_index, const Reception& reception,
                       std::span<const std::uint8_t> slot) {
  if (reception.kernel_drops) {
    SeeKernelDrops(socket_index, *reception.kernel_drops);
  }
  switch (reception.status) {
    case Reception::Status::kDatagram:
      counters_.CountDatagram(reception.size);
      try {
        deliver_(socket_index, ReceivedDatagram{.bytes = slot.first(reception.size),
                                                .sender = reception.peer,
                                                .receive_time_ns = reception.receive_time_ns});
      } catch (...) {
        // A failing read event loses its own datagram only; the next one is handled as usual.
      }
      return;
    case Reception::Status::kTooLong:
      counters_.CountTooLong();
      return;
    case Reception::Status::kError:
      counters_.CountReceiveError();
      if (SocketIsBroken(reception.error)) {
        throw ListenerFailure("receiving failed", reception.error);
      }
      return;
    case Reception::Status::kQueueEmpty:
      return;
  }
}

void UdpListener::SeeKernelDrops(std::size_t socket_index, std::uint32_t cumulative) {
  // The kernel counts modulo 2^32. A datagram queued before the latest drops carries an older
  // count than one read just now: only growth counts, never a step back.
  std::uint32_t& seen = kernel_drops_seen_[socket_index];
  const auto growth = static_cast<std::int32_t>(cumulative - seen);
  if (growth > 0) {
    seen = cumulative;
    counters_.CountKernelDrops(static_cast<std::uint64_t>(growth));
  }
}

void UdpListener::ReadKernelDrops() {
  drops_read_at_ = Clock::now();
  drops_unread_ = false;
  for (std::size_t i = 0; i < sockets_.size(); ++i) {
    if (const std::optional<std::uint32_t> drops = sockets_[i].KernelDrops()) {
      SeeKernelDrops(i, *drops);
    }
  }
}

}  // namespace capture
