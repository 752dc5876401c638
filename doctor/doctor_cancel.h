#pragma once

#include <stdexcept>

namespace doctor {

// A diagnosis is called off through a descriptor that becomes readable: an eventfd the window
// raises, or the signalfd of SIGINT and SIGTERM in ambrel. Every wait of the doctor watches it
// beside what it waits for, so the call-off takes effect at once. -1 stands for "never".
bool CancelRaised(int cancel_fd);

// Thrown out of the doctor once its cancel descriptor is readable; no report follows.
class DoctorCancelled : public std::runtime_error {
 public:
  DoctorCancelled() : std::runtime_error("The diagnosis was cancelled") {}
};

// Throws DoctorCancelled when the descriptor is readable.
void ThrowIfCancelled(int cancel_fd);

}  // namespace doctor
