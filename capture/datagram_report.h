#pragma once

namespace netflow {
class LineSink;
}

namespace capture {

struct ReceivedDatagram;

// Makes the log lines of one received datagram. Runs on the listener thread only, one datagram
// at a time, so an implementation may keep state (a clock cache, templates) without a lock.
class DatagramReport {
 public:
  virtual ~DatagramReport() = default;
  // Pushes the datagram's lines into sink, in order. An exception loses the rest of this
  // datagram's lines only.
  virtual void Report(const ReceivedDatagram& datagram, netflow::LineSink& sink) = 0;
};

}  // namespace capture
