#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "capture/datagram_receiver.h"
#include "capture/udp/udp_server.h"

namespace capture_test {

// Generous: only a hang should ever reach it.
inline constexpr std::chrono::seconds kWaitLimit{10};

struct Delivery {
  std::vector<std::uint8_t> data;
  std::string peer_ip;
  std::uint16_t peer_port = 0;
  std::int64_t receive_time_ns = 0;
  const capture::UdpBinding* binding = nullptr;  // a server's only
  std::thread::id thread;

  std::string Text() const { return {data.begin(), data.end()}; }
};

// Records what the read event receives, from the listener thread, for the test thread to wait on.
class DeliveryLog {
 public:
  // A read event that records each datagram and then runs also_do (which may throw or block).
  capture::UdpReadEvent Recorder(std::function<void(const Delivery&)> also_do = {});
  // The same for a receiver; also_do gets the receiver too.
  capture::DatagramReceiver::Deliver ReceiverRecorder(
      std::function<void(capture::DatagramReceiver&, const Delivery&)> also_do = {});

  // Waits until at least count datagrams have arrived; the failure names what is missing.
  testing::AssertionResult WaitForCount(std::size_t count, std::string_view what) const;
  std::vector<Delivery> Deliveries() const;
  std::vector<std::string> Texts() const;
  std::size_t Count() const;

 private:
  static Delivery DeliveryOf(const capture::ReceivedDatagram& datagram,
                             const capture::UdpBinding* binding);
  void Record(Delivery delivery);

  mutable std::mutex mutex_;
  mutable std::condition_variable arrived_;
  std::vector<Delivery> deliveries_;
};

// Holds a read event that waits on it, as one does while the log's line queue is full.
class Gate {
 public:
  explicit Gate(bool open = false) : open_(open) {}
  void Wait() {
    std::unique_lock lock(mutex_);
    opened_.wait(lock, [this] { return open_; });
  }
  void Open() { Set(true); }
  void Close() { Set(false); }

 private:
  void Set(bool open) {
    const std::lock_guard lock(mutex_);
    open_ = open;
    opened_.notify_all();
  }

  std::mutex mutex_;
  std::condition_variable opened_;
  bool open_ = false;
};

// A server of one binding on 127.0.0.1, on a port the kernel chooses, with read_event, active.
std::unique_ptr<capture::UdpServer> ActiveLoopbackServer(capture::UdpReadEvent read_event);

// Waits until done() holds, polling; false after the limit.
bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = kWaitLimit);

// The system clock now, UTC nanoseconds: what receive times are compared with.
std::int64_t WallClockNs();

// Whether a datagram that waits while the listener is busy keeps the time it arrived, the
// kernel's stamp, rather than the moment the listener reads it. `log` records what the listener
// hands on, which then waits at the closed `gate`; `send` sends a datagram to it.
testing::AssertionResult StampedOnArrival(const DeliveryLog& log, Gate& gate,
                                          const std::function<void(std::string_view)>& send);

}  // namespace capture_test
