#pragma once

#include <pcap/pcap.h>

#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace cli {

// One frame of a capture file, valid until the next call of CaptureFile::Next.
struct CapturedFrame {
  std::span<const std::uint8_t> bytes;  // what the capture kept, perhaps less than was on the wire
  std::int64_t time_ns = 0;             // UTC, nanoseconds since 1970
};

// A pcap or pcapng file read through libpcap; "-" reads standard input.
class CaptureFile {
 public:
  // Throws std::runtime_error with libpcap's reason when the file cannot be opened or read.
  explicit CaptureFile(const std::string& name);

  int LinkType() const;
  std::string LinkTypeName() const;
  // False at the end of the file. Throws std::runtime_error when the file is damaged.
  bool Next(CapturedFrame& frame);

 private:
  struct Close {
    void operator()(pcap_t* handle) const { pcap_close(handle); }
  };
  std::string name_;
  std::unique_ptr<pcap_t, Close> handle_;
};

}  // namespace cli
