// The live status line: rewritten in place at most four times a second, erased at the end.

#include "cli/output/status_line.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <string>

namespace cli {
namespace {

using namespace std::chrono_literals;

// Lets StatusLine write into a pipe and compares the exact bytes that come out. Take drains the
// pipe, so each expectation sees just what was written since the previous one, and the read end
// does not block, so silence reads as an empty string instead of hanging. Times are passed to
// Refresh as values, so no test sleeps.
class Pipe {
 public:
  Pipe() { EXPECT_EQ(::pipe2(fds_.data(), O_NONBLOCK | O_CLOEXEC), 0); }
  ~Pipe() {
    ::close(fds_[0]);
    ::close(fds_[1]);
  }
  int WriteEnd() const { return fds_[1]; }
  std::string Take() const {
    char buffer[4096];
    const ssize_t got = ::read(fds_[0], buffer, sizeof buffer);
    return got > 0 ? std::string(buffer, static_cast<std::size_t>(got)) : std::string();
  }

 private:
  std::array<int, 2> fds_{};
};

TEST(StatusLine, RefreshesAtMostFourTimesASecondAndErasesItself) {
  Pipe pipe;
  StatusLine status(pipe.WriteEnd(), true);
  const StatusLine::Clock::time_point t0{10s};
  status.Refresh("1 datagrams", t0);
  EXPECT_EQ(pipe.Take(), "\r\033[K1 datagrams");
  // 249 ms after the last write is too early and the text is dropped; 250 ms is enough.
  status.Refresh("2 datagrams", t0 + 249ms);
  EXPECT_EQ(pipe.Take(), "");
  status.Refresh("3 datagrams", t0 + 250ms);
  EXPECT_EQ(pipe.Take(), "\r\033[K3 datagrams");
  status.Erase();
  EXPECT_EQ(pipe.Take(), "\r\033[K");
  // Nothing is on display after the first Erase, so a second one writes no bytes.
  status.Erase();
  EXPECT_EQ(pipe.Take(), "");

  StatusLine silent(pipe.WriteEnd(), false);
  silent.Refresh("nobody sees this", t0);
  silent.Erase();
  EXPECT_EQ(pipe.Take(), "");
}

TEST(DatagramRateText, CountAndRateOverTheInterval) {
  EXPECT_EQ(DatagramRateText(1500, 500, 500ms), "1500 datagrams, 2000/s");
  // An interval of zero gives a rate of 0, not a division by zero.
  EXPECT_EQ(DatagramRateText(0, 0, 0s), "0 datagrams, 0/s");
}

}  // namespace
}  // namespace cli
