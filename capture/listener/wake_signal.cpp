#include "capture/listener/wake_signal.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <system_error>

#include "posix/retry_on_eintr.h"

namespace capture {

WakeSignal::WakeSignal() : fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
  if (!fd_.Valid()) {
    throw std::system_error(errno, std::system_category());
  }
}

void WakeSignal::Raise() noexcept {
  const std::uint64_t one = 1;
  // Only a counter overflow (EAGAIN) can refuse the write, and the descriptor is readable then.
  [[maybe_unused]] const auto written =
      posix::RetryOnEintr([&] { return ::write(fd_.Get(), &one, sizeof one); });
}

}  // namespace capture
