#pragma once

#include <atomic>
#include <cstdint>

namespace capture {

// What one capture has received so far; a snapshot of ReceiveCounters.
struct ReceiveCounts {
  std::uint64_t datagrams = 0;       // handed on
  std::uint64_t bytes = 0;           // in those datagrams
  std::uint64_t kernel_drops = 0;    // dropped by the kernel on our socket: its buffer was full
  std::uint64_t too_long = 0;        // longer than the receive buffer, dropped whole
  std::uint64_t receive_errors = 0;  // receives that failed
  // The socket's receive buffer as granted, in the units asked for (UdpSocket::
  // ReceiveBufferGranted); 0: not known. A setting, not a count: the receiver fills it in.
  std::uint64_t receive_buffer_bytes = 0;
  friend bool operator==(const ReceiveCounts&, const ReceiveCounts&) = default;
};

// Counters written by one thread (the listener) and read by any. Each writer step is a plain load
// and store of a relaxed atomic: no locked instruction on the receive path, and a reader sees
// every counter whole, if not all of them from the same instant.
class ReceiveCounters {
 public:
  void CountDatagram(std::uint64_t bytes) {
    Add(datagrams_, 1);
    Add(bytes_, bytes);
  }
  void CountTooLong() { Add(too_long_, 1); }
  void CountReceiveError() { Add(receive_errors_, 1); }
  void CountKernelDrops(std::uint64_t dropped) { Add(kernel_drops_, dropped); }

  // Before a capture starts, while no writer runs.
  void Reset() {
    for (std::atomic<std::uint64_t>* counter :
         {&datagrams_, &bytes_, &kernel_drops_, &too_long_, &receive_errors_}) {
      counter->store(0, std::memory_order_relaxed);
    }
  }

  ReceiveCounts Snapshot() const {
    return {.datagrams = Get(datagrams_),
            .bytes = Get(bytes_),
            .kernel_drops = Get(kernel_drops_),
            .too_long = Get(too_long_),
            .receive_errors = Get(receive_errors_)};
  }

 private:
  static void Add(std::atomic<std::uint64_t>& counter, std::uint64_t amount) {
    counter.store(counter.load(std::memory_order_relaxed) + amount, std::memory_order_relaxed);
  }
  static std::uint64_t Get(const std::atomic<std::uint64_t>& counter) {
    return counter.load(std::memory_order_relaxed);
  }

  std::atomic<std::uint64_t> datagrams_ = 0;
  std::atomic<std::uint64_t> bytes_ = 0;
  std::atomic<std::uint64_t> kernel_drops_ = 0;
  std::atomic<std::uint64_t> too_long_ = 0;
  std::atomic<std::uint64_t> receive_errors_ = 0;
};

}  // namespace capture
