#pragma once

#include "posix/unique_fd.h"

namespace capture {

// An eventfd that a waiting poll(2) watches beside its sockets, so another thread can end the
// wait at once without closing a descriptor the waiter still uses.
class WakeSignal {
 public:
  WakeSignal();  // throws std::system_error when no eventfd can be created

  // Makes the descriptor readable for good; never blocks.
  void Raise() noexcept;
  int Fd() const noexcept { return fd_.Get(); }

 private:
  posix::UniqueFd fd_;
};

}  // namespace capture
