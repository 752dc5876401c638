#pragma once

#include <stdexcept>

namespace netflow {

// A datagram breaks its format; the rest of it is dropped.
class MalformedDatagram : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace netflow
