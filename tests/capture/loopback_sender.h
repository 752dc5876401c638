#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "posix/unique_fd.h"

namespace capture_test {

// A UDP socket bound to 127.0.0.1 that sends only to 127.0.0.1.
class LoopbackSender {
 public:
  LoopbackSender();

  std::uint16_t Port() const { return port_; }
  void Send(std::uint16_t to_port, std::span<const std::uint8_t> data) const;
  void Send(std::uint16_t to_port, std::string_view text) const;

 private:
  posix::UniqueFd fd_;
  std::uint16_t port_ = 0;
};

}  // namespace capture_test
