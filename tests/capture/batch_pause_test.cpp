#include "capture/listener/batch_pause.h"

#include <gtest/gtest.h>

#include <vector>

namespace capture {
namespace {

using std::chrono::microseconds;

TEST(BatchPauseTest, APauseNeverLetsTheFastestExportFillAQuarterOfTheBuffer) {
  struct Case {
    int buffer_bytes;  // as getsockopt(SO_RCVBUF) reports it
    microseconds wanted;
    microseconds expected;
  };
  for (const Case& c : std::vector<Case>{
           // An unprivileged default (net.core.rmem_max 212992, doubled): 184 full-size
           // datagrams, a quarter of them in 115 µs at 400,000 a second.
           {425'984, microseconds(500), microseconds(115)},
           // The 32 MiB asked for by default, granted: the pause as wanted.
           {67'108'864, microseconds(500), microseconds(500)},
           {8'388'608, microseconds(500), microseconds(500)},
           {425'984, microseconds(50), microseconds(50)},
           {425'984, microseconds(0), microseconds(0)},
           // Too small to bear any pause, or not known.
           {2'304, microseconds(500), microseconds(0)},
           {0, microseconds(500), microseconds(0)},
           {-1, microseconds(500), microseconds(0)},
       }) {
    EXPECT_EQ(BoundedBatchPause(c.wanted, c.buffer_bytes), c.expected)
        << c.buffer_bytes << " bytes, " << c.wanted.count() << " µs wanted";
  }
}

}  // namespace
}  // namespace capture
