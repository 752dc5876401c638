#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace netflow {
class LineSink;
}

namespace capture {

struct UdpBinding;

// Makes the log lines of one received datagram. Runs on the listener thread only, one datagram
// at a time, so an implementation may keep state (a clock cache, templates) without a lock.
class DatagramReport {
 public:
  virtual ~DatagramReport() = default;
  // Pushes the datagram's lines into sink, in order; `from` names the sender. An exception loses
  // the rest of this datagram's lines only.
  virtual void Report(std::span<const std::uint8_t> datagram, const UdpBinding& from,
                      netflow::LineSink& sink) = 0;
};

}  // namespace capture
