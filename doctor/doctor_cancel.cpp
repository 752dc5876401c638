/*
 * Polls the cancel descriptor with a zero timeout, so a check does not wait, and turns a raised
 * cancel into DoctorCancelled.
 */
#include "doctor/doctor_cancel.h"

#include <poll.h>

#include "posix/retry_on_eintr.h"

namespace doctor {

bool CancelRaised(int cancel_fd) {
  if (cancel_fd < 0) {
    return false;
  }
  pollfd waiting{.fd = cancel_fd, .events = POLLIN, .revents = 0};
  // Nothing is read from the descriptor, so a raised cancel stays visible to later checks.
  return posix::RetryOnEintr([&] { return ::poll(&waiting, 1, 0); }) > 0;
}

void ThrowIfCancelled(int cancel_fd) {
  if (CancelRaised(cancel_fd)) {
    throw DoctorCancelled();
  }
}

}  // namespace doctor
