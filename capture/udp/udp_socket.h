#pragma once

#include <netinet/in.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "netflow/model/exporter_address.h"
#include "posix/unique_fd.h"

namespace capture {

// What one receive found.
struct Reception {
  enum class Status {
    kDatagram,    // a whole datagram of `size` bytes from `peer` is in the buffer
    kQueueEmpty,  // nothing is waiting
    kTooLong,     // one datagram longer than the buffer was taken and dropped
    kError,       // the receive failed; `error` holds errno
  };
  Status status = Status::kQueueEmpty;
  std::size_t size = 0;
  netflow::ExporterAddress peer;
  int error = 0;
  // The kernel's count of datagrams it dropped on this socket for want of buffer room, as of
  // this datagram (SO_RXQ_OVFL; wraps at 2^32). Unset when the datagram carried none.
  std::optional<std::uint32_t> kernel_drops;
  // When a datagram arrived, UTC nanoseconds: the kernel's stamp (SO_TIMESTAMPNS), or the clock
  // read right after the receive when it carried none.
  std::int64_t receive_time_ns = 0;
};

// A bound IPv4 datagram socket (SOCK_CLOEXEC, no SO_REUSEADDR or SO_REUSEPORT, so a port in use
// cannot be shared). Port and receive buffer size are fixed at Bind.
class UdpSocket {
 public:
  // Binds ip ("0.0.0.0" for every local address) and port (0: the kernel chooses). Throws
  // EIdCouldNotBindSocket when that cannot be bound, std::system_error when no socket can be had.
  // Asks for a kernel receive buffer of receive_buffer_bytes: SO_RCVBUFFORCE where the process
  // may (CAP_NET_ADMIN), otherwise SO_RCVBUF, which the kernel caps at net.core.rmem_max.
  // Getting less is not an error.
  // Every received datagram carries the kernel's drop count (SO_RXQ_OVFL) and its time of
  // arrival (SO_TIMESTAMPNS).
  static UdpSocket Bind(const std::string& ip, int port, int receive_buffer_bytes);

  // Most datagrams ReceiveMany takes in one call.
  static constexpr std::size_t kMostAtOnce = 64;

  // Takes one waiting datagram without blocking. A datagram longer than buffer is dropped whole.
  Reception Receive(std::span<std::uint8_t> buffer);
  // Takes up to receptions.size() (at most kMostAtOnce) waiting datagrams in one system call,
  // without blocking: datagram i goes to buffers.subspan(i * slot_size, slot_size), and one longer
  // than slot_size is dropped whole. Returns how many receptions it filled, at least one: either
  // datagrams and too-long ones, or a single kQueueEmpty or kError.
  std::size_t ReceiveMany(std::span<std::uint8_t> buffers, std::size_t slot_size,
                          std::span<Reception> receptions);
  // The kernel's drop count for this socket now (SO_MEMINFO), or nothing when it cannot be read.
  std::optional<std::uint32_t> KernelDrops() const;

  int Fd() const noexcept { return fd_.Get(); }
  std::uint16_t Port() const noexcept { return port_; }
  // What the kernel granted, as getsockopt(SO_RCVBUF) reports it (twice the payload it holds).
  int ReceiveBufferBytes() const noexcept { return receive_buffer_bytes_; }
  // The same in the units it was asked in: Linux doubles the size asked for, to allow for its own
  // bookkeeping, and getsockopt reports the doubled figure.
  int ReceiveBufferGranted() const noexcept { return receive_buffer_bytes_ / 2; }

 private:
  explicit UdpSocket(posix::UniqueFd fd);

  posix::UniqueFd fd_;
  std::uint16_t port_ = 0;
  int receive_buffer_bytes_ = 0;
};

}  // namespace capture
