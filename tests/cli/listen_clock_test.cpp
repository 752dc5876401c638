// The listen's clock: held sets expire, and leave the --stats lines, while no datagram comes.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "cli/listen/listen_delivery.h"
#include "cli/listen/listen_figures.h"
#include "cli/output/datagram_printer.h"
#include "cli/output/line_output.h"
#include "tests/support/endpoint.h"
#include "tools/netflow_v9_writer.h"

namespace cli {
namespace {

// Feeds ListenDelivery v9 datagrams whose data sets have no template and reads what it still holds
// from the text that ListenFigures renders. Handle brings a set in at a receive time the test
// picks, ExpireByClock moves that time on without a datagram, and OnTick then returns the stats
// table. The delivery is given the printer, the output and the figures by reference or pointer, so
// they are built before it and outlive it.
constexpr std::int64_t kMinuteNs = 60'000'000'000;

TEST(ListenClock, HeldSetsLeaveTheStatsWhenTheyExpireThoughNoDatagramComes) {
  ListenOptions options;
  options.stats_seconds = 1;
  // Printed lines are thrown away; the assertions read only the string that OnTick returns.
  options.output.file = "/dev/null";
  ListenFigures figures(options);
  const std::unique_ptr<DatagramPrinter> printer = MakeDatagramPrinter(options.output, true);
  LineOutput output(options.output.file);
  ListenDelivery delivery(*printer, output, &figures, std::nullopt, [] {});

  const nf5::FlowRecord record;
  const std::vector<std::uint8_t> without_template =
      nf9::EncodeV9Packet(nf9::Header{}, false, std::span(&record, 1));
  // One factor is a 64-bit integer because the product, about 1.7e18, does not fit an int.
  const std::int64_t received = 1'718'360'130 * std::int64_t{1'000'000'000};
  delivery.Handle({.bytes = without_template,
                   .sender = test_support::Endpoint("127.0.0.1", 40000),
                   .receive_time_ns = received});
  // Expiry runs before the table is made, so the text shows what is left at now_ns. The lambda is
  // mutable because it moves its own copy of the steady clock on by an hour at each call.
  auto stats_at = [&, later = std::chrono::steady_clock::now()](std::int64_t now_ns) mutable {
    delivery.ExpireByClock(now_ns);
    later += std::chrono::hours(1);  // always time for the next table
    return figures.OnTick(later, {});
  };

  // Exactly ten minutes after the receive time the set is still held: the limit itself does not
  // expire it.
  const std::string held = stats_at(received + 10 * kMinuteNs);
  EXPECT_NE(held.find("\nwaiting: 1 set (48 bytes) for v9 template 256 of 127.0.0.1:40000"),
            std::string::npos)
      << held;
  // One nanosecond more and the set moves from the waiting line to the count of expired sets.
  const std::string expired = stats_at(received + 10 * kMinuteNs + 1);
  EXPECT_EQ(expired.find("waiting: "), std::string::npos) << expired;
  EXPECT_NE(expired.find("\nwaiting sets expired: 1 (held for 10 min)\n"), std::string::npos)
      << expired;
  output.Finish();
}

// The clock ticks on the main thread while the lines are made on another: the decoder is shared.
TEST(ListenClock, TicksWhileDatagramsAreHandledOnAnotherThread) {
  ListenOptions options;
  options.stats_seconds = 1;
  options.output.file = "/dev/null";
  ListenFigures figures(options);
  const std::unique_ptr<DatagramPrinter> printer = MakeDatagramPrinter(options.output, true);
  LineOutput output(options.output.file);
  ListenDelivery delivery(*printer, output, &figures, std::nullopt, [] {});
  const nf5::FlowRecord record;
  const std::vector<std::uint8_t> datagram =
      nf9::EncodeV9Packet(nf9::Header{}, false, std::span(&record, 1));
  const std::int64_t received = 1'718'360'130 * std::int64_t{1'000'000'000};
  // Spread over eight sender ports by i % 8, this gives 250 datagrams to each port.
  constexpr int kDatagrams = 2'000;

  std::thread lines([&] {
    for (int i = 0; i < kDatagrams; ++i) {
      delivery.Handle(
          {.bytes = datagram,
           .sender = test_support::Endpoint("127.0.0.1", static_cast<std::uint16_t>(40000 + i % 8)),
           .receive_time_ns = received + i});
    }
  });
  // These ticks use the first receive time, so no set is old enough to expire, however the two
  // threads interleave.
  for (int tick = 0; tick < 200; ++tick) {
    delivery.ExpireByClock(received);
  }
  // The counts below are exact only once the other thread has handled its last datagram.
  lines.join();
  // This is 2000 ns after the first datagram, far below ten minutes, so every set must still wait.
  delivery.ExpireByClock(received + kDatagrams);
  EXPECT_EQ(delivery.Delivered(), static_cast<std::uint64_t>(kDatagrams));
  const std::string stats =
      figures.OnTick(std::chrono::steady_clock::now() + std::chrono::hours(1), {});
  // Port 40007 is the one for i % 8 == 7: 2000 / 8 = 250 sets of 48 bytes, 12000 bytes in all.
  EXPECT_NE(stats.find("\nwaiting: 250 sets (12000 bytes) for v9 template 256 of 127.0.0.1:40007"),
            std::string::npos)
      << stats;
  output.Finish();
}

}  // namespace
}  // namespace cli
