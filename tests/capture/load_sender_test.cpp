// The load sender: loopback destinations only, and well-formed NetFlow v5 that the server receives.

#include "tools/load_sender.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "capture/udp/udp_server.h"
#include "posix/unique_fd.h"
#include "tests/capture/delivery_log.h"

namespace capture_test {
namespace {

TEST(DestinationAddress, AcceptsOnlyDottedQuads) {
  EXPECT_EQ(nf5::DestinationAddress("127.0.0.1"), (nf5::IPv4{127, 0, 0, 1}));
  EXPECT_EQ(nf5::DestinationAddress("127.255.255.254"), (nf5::IPv4{127, 255, 255, 254}));
  EXPECT_EQ(nf5::DestinationAddress("192.0.2.1"), (nf5::IPv4{192, 0, 2, 1}));
  for (const char* refused : {"localhost", "127.1", "", "::1", "127.0.0.1 ", "256.0.0.1"}) {
    EXPECT_THROW(nf5::DestinationAddress(refused), std::invalid_argument) << refused;
  }
}

TEST(SendNetflowLoad, RefusesOptionsOutOfRange) {
  auto with = [](auto change) {
    nf5::LoadOptions options;
    options.port = 9;
    options.datagrams = 0;  // so that even a check that failed would send nothing
    change(options);
    return options;
  };
  // NaN needs its own case because it compares false with every number, so a check for a rate
  // below zero alone would let it through. The limits on spread and burst are tried one step past
  // their ends.
  const nf5::LoadOptions refused[] = {
      with([](nf5::LoadOptions& o) { o.address = "192.0.2"; }),
      with([](nf5::LoadOptions& o) { o.version = 8; }),
      with([](nf5::LoadOptions& o) { o.port = 0; }),
      with([](nf5::LoadOptions& o) { o.records_per_datagram = 0; }),
      with([](nf5::LoadOptions& o) { o.records_per_datagram = 100; }),
      with([](nf5::LoadOptions& o) { o.rate = -1; }),
      with([](nf5::LoadOptions& o) { o.rate = std::nan(""); }),
      with([](nf5::LoadOptions& o) { o.spread_ms = nf5::kLongestSpreadMs + 1; }),
      with([](nf5::LoadOptions& o) { o.burst = 0; }),
      with([](nf5::LoadOptions& o) { o.burst = nf5::kLargestBurst + 1; }),
  };
  for (const nf5::LoadOptions& options : refused) {
    EXPECT_THROW(nf5::SendNetflowLoad(options), std::invalid_argument)
        << options.address << " port " << options.port << " records "
        << options.records_per_datagram << " rate " << options.rate;
  }
}

// Reads big-endian, so 00 00 05 DC gives 1500. Each byte is widened to unsigned 32 bits first, as
// a byte of 0x80 or more shifted by 24 as an int would reach the sign bit. The range is not
// checked: at + 3 must lie inside the span.
std::uint32_t Load32(std::span<const std::uint8_t> bytes, std::size_t at) {
  return std::uint32_t{bytes[at]} << 24 | std::uint32_t{bytes[at + 1]} << 16 |
         std::uint32_t{bytes[at + 2]} << 8 | bytes[at + 3];
}

std::uint16_t Load16(std::span<const std::uint8_t> bytes, std::size_t at) {
  return static_cast<std::uint16_t>(bytes[at] << 8 | bytes[at + 1]);
}

// Header fields and every record's First <= Last <= SysUptime.
void ExpectWellFormed(std::span<const std::uint8_t> datagram, int records,
                      std::uint32_t flow_sequence) {
  // The loads below index without a check, so a wrong size has to stop here. ASSERT returns only
  // from this helper; the calling test goes on to its next datagram.
  ASSERT_EQ(datagram.size(), nf5::kHeaderSize + nf5::kRecordSize * records);
  EXPECT_EQ(Load16(datagram, 0), 5);
  EXPECT_EQ(Load16(datagram, 2), records);
  EXPECT_EQ(Load32(datagram, 16), flow_sequence);
  const std::uint32_t sys_uptime = Load32(datagram, 4);
  for (int r = 0; r < records; ++r) {
    // With version 5's 24-byte header and 48-byte records, record 1 starts at 24 + 48 = 72, and
    // its First is read at 96 and its Last at 100.
    const std::size_t record = nf5::kHeaderSize + nf5::kRecordSize * r;
    const std::uint32_t first = Load32(datagram, record + 24);
    const std::uint32_t last = Load32(datagram, record + 28);
    EXPECT_LE(first, last) << "record " << r;
    EXPECT_LE(last, sys_uptime) << "record " << r;
    EXPECT_GT(Load32(datagram, record + 20), 0u) << "record " << r << " has no bytes";
  }
}

TEST(SendNetflowLoad, SendsWellFormedNetflowV5ThatTheServerReceives) {
  for (const int records : {1, 30, nf5::kMostRecordsPerDatagram}) {
    SCOPED_TRACE(std::to_string(records) + " records per datagram");
    // Declared before the server so that it is destroyed after it, since the server delivers into
    // its recorder.
    DeliveryLog log;
    const auto server = ActiveLoopbackServer(log.Recorder());
    nf5::LoadOptions options;
    options.port = server->BoundPort();
    options.datagrams = 40;
    options.records_per_datagram = records;
    const nf5::LoadResult result = nf5::SendNetflowLoad(options);

    EXPECT_EQ(result.datagrams, 40u);
    EXPECT_EQ(result.records, 40u * records);
    EXPECT_EQ(result.bytes, 40u * (nf5::kHeaderSize + nf5::kRecordSize * records));
    EXPECT_EQ(result.refused, 0u);
    ASSERT_TRUE(log.WaitForCount(40, "the load's datagrams"));
    const std::vector<Delivery> deliveries = log.Deliveries();
    for (std::size_t i = 0; i < deliveries.size(); ++i) {
      SCOPED_TRACE("datagram " + std::to_string(i));
      // The sequence counts the records sent before this datagram: with 30 records each, datagram
      // 3 must carry 90. This relies on the deliveries being in sending order.
      ExpectWellFormed(deliveries[i].data, records, static_cast<std::uint32_t>(i * records));
    }
  }
}

TEST(SendNetflowLoad, SendsEveryVersionWithItsTemplateFirst) {
  for (const int version : {9, 10}) {
    SCOPED_TRACE("version " + std::to_string(version));
    DeliveryLog log;
    const auto server = ActiveLoopbackServer(log.Recorder());
    nf5::LoadOptions options;
    options.port = server->BoundPort();
    options.version = version;
    options.datagrams = 3;
    options.records_per_datagram = 2;
    EXPECT_EQ(nf5::SendNetflowLoad(options).datagrams, 3u);
    ASSERT_TRUE(log.WaitForCount(3, "the load's datagrams"));
    const std::vector<Delivery> deliveries = log.Deliveries();
    // The first set starts right after the header, which is 20 bytes in version 9 and 16 in
    // version 10. Its id must be that of a template set in datagram 0, which is 0 or 2 by version,
    // and 256, a data set, from then on.
    const std::size_t header = version == 9 ? 20 : 16;
    for (std::size_t i = 0; i < deliveries.size(); ++i) {
      EXPECT_EQ(Load16(deliveries[i].data, 0), version);
      EXPECT_EQ(Load16(deliveries[i].data, header), i == 0 ? (version == 9 ? 0 : 2) : 256)
          << "the first set of datagram " << i;
    }
  }
}

// A plain socket on 127.0.0.1 that reads datagrams with the kernel's arrival times, so the
// test's own scheduling does not blur how close together they came.
class TimestampingReceiver {
 public:
  TimestampingReceiver() : socket_(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {
    // The port stays 0, so the system picks a free one at bind; getsockname then reads it back for
    // Port.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::bind(socket_.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address),
              0);
    socklen_t length = sizeof address;
    ::getsockname(socket_.Get(), reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    // This timeout is what ends ArrivalsUntilQuiet: recv fails after a second without a datagram.
    const timeval wait{.tv_sec = 1, .tv_usec = 0};
    ::setsockopt(socket_.Get(), SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
  }
  std::uint16_t Port() const { return port_; }

  // The arrival times of every datagram until none comes for a second.
  std::vector<std::chrono::nanoseconds> ArrivalsUntilQuiet() {
    std::vector<std::chrono::nanoseconds> arrivals;
    std::uint8_t datagram[65'536];
    while (::recv(socket_.Get(), datagram, sizeof datagram, 0) >= 0) {
      timespec stamp{};
      // The ioctl reports the stamp of the datagram last received on the socket, so it has to come
      // between one recv and the next.
      EXPECT_EQ(::ioctl(socket_.Get(), SIOCGSTAMPNS, &stamp), 0);
      arrivals.push_back(std::chrono::seconds(stamp.tv_sec) +
                         std::chrono::nanoseconds(stamp.tv_nsec));
    }
    return arrivals;
  }

 private:
  posix::UniqueFd socket_;
  std::uint16_t port_ = 0;
};

TEST(SendNetflowLoad, SendsEachBurstBackToBackAndKeepsTheRateBetween) {
  TimestampingReceiver receiver;
  nf5::LoadOptions options;
  options.port = receiver.Port();
  options.datagrams = 15;
  options.burst = 5;
  options.rate = 10;  // a burst of five every 500 ms
  std::vector<std::chrono::nanoseconds> arrivals;
  // The socket is already bound, so datagrams sent before this thread runs wait in its buffer. The
  // 500 ms between bursts is shorter than the receiver's one-second timeout, so it does not stop
  // reading between them.
  std::jthread reading([&] { arrivals = receiver.ArrivalsUntilQuiet(); });
  const nf5::LoadResult result = nf5::SendNetflowLoad(options);
  // The thread writes arrivals, which may be read only after the join.
  reading.join();

  EXPECT_EQ(result.datagrams, 15u);
  ASSERT_EQ(arrivals.size(), 15u);
  // Groups split where more than 100 ms passed between datagrams.
  std::vector<int> group_sizes = {1};
  // A long gap opens a group at 0 and the datagram then counts itself in. With gaps only after the
  // 5th and 10th arrivals, the counts grow to 5, 5 and 5.
  for (std::size_t i = 1; i < arrivals.size(); ++i) {
    if (arrivals[i] - arrivals[i - 1] > std::chrono::milliseconds(100)) {
      group_sizes.push_back(0);
    }
    ++group_sizes.back();
  }
  EXPECT_EQ(group_sizes, (std::vector<int>{5, 5, 5}));
}

TEST(SendNetflowLoad, PacesToTheRateAndStopsWhenAsked) {
  DeliveryLog log;
  const auto server = ActiveLoopbackServer(log.Recorder());
  nf5::LoadOptions options;
  options.port = server->BoundPort();
  options.datagrams = 11;
  options.rate = 200;  // one every 5 ms: ten gaps take at least 50 ms

  EXPECT_GE(nf5::SendNetflowLoad(options).elapsed, std::chrono::milliseconds(50));

  std::stop_source stop;
  // Asked before the call, so the expected count is exactly 0 and does not depend on timing.
  stop.request_stop();
  EXPECT_EQ(nf5::SendNetflowLoad(options, stop.get_token()).datagrams, 0u);
}

}  // namespace
}  // namespace capture_test
