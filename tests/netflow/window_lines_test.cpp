/*
 * Checks the text lines made from NetFlow v5 datagrams in two views: packet lines with version,
 * count and peer, and flow lines with start, end, endpoints and size. Datagrams are encoded by the
 * writer or given as raw bytes, then run through one WindowLinesRun per view, which returns the
 * line bodies or pushes stamped lines into a sink. The handling time, kT unless a test gives
 * another, is the point from which flow times are counted back. The later tests cover sinks that
 * throw, the clock used for stamps and times at the ends of the 64-bit range.
 */
#include "report/window_lines.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/endpoint.h"
#include "tests/support/exact_buffer.h"
#include "tests/support/window_lines_run.h"
#include "tools/netflow_v5_writer.h"

namespace netflow {
namespace {

using test_support::ExactBuffer;
using test_support::WindowLinesRun;

// 2^32 milliseconds, about 49.7 days, is where a 32-bit uptime counter starts again from 0.
constexpr std::int64_t W = std::int64_t{1} << 32;
constexpr std::int64_t H = std::int64_t{1} << 28;
const ExporterAddress kPeer = test_support::Endpoint("192.0.2.7");
const LocalDateTime kT = MakeLocalDateTime(2024, 6, 14, 10, 15, 30, 250);

// Keeps the lines it is given; throws instead of taking line number `throw_on` (from 0).
class RecordingSink : public LineSink {
 public:
  explicit RecordingSink(std::optional<std::size_t> throw_on = std::nullopt)
      : throw_on_(throw_on) {}

  void Push(std::string_view line) override {
    if (throw_on_ && lines.size() == *throw_on_) {
      throw std::runtime_error("log view gone");
    }
    lines.emplace_back(line);
  }

  std::vector<std::string> lines;

 private:
  std::optional<std::size_t> throw_on_;
};

// nf5::Header with the fields a test cares about; the rest as the writer defaults them.
nf5::Header HeaderOf(std::optional<std::uint16_t> count, std::uint32_t sys_uptime = 10000,
                     std::uint16_t version = 5) {
  nf5::Header header;
  header.version = version;
  // Without a count the writer puts in the number of records it encodes; a given count is written
  // even where it disagrees with them.
  header.count = count;
  header.SysUptime = sys_uptime;
  return header;
}

// With an uptime of 10000 and kT at 10:15:30.250 this flow starts 6000 ms earlier, at
// 10:15:24.250, and ends 1000 ms earlier, at 10:15:29.250.
nf5::FlowRecord ExampleRecord() {
  return nf5::FlowRecord{.srcaddr = {10, 0, 0, 1},
                         .dstaddr = {10, 0, 0, 200},
                         .dOctets = 5000,
                         .First = 4000,
                         .Last = 9000,
                         .srcport = 1234,
                         .dstport = 80};
}

std::vector<std::uint8_t> Datagram(const nf5::Header& header, std::size_t records) {
  std::vector<nf5::FlowRecord> flows(records, ExampleRecord());
  for (std::size_t i = 0; i < records; ++i) {
    flows[i].srcport = static_cast<std::uint16_t>(i);  // shows the record order
  }
  return nf5::EncodeDatagram(header, flows);
}

// The window's lines come of one decode of each datagram: the tests drive them as its listener
// does, a decoder of their own per view.
class WindowLinesTest : public ::testing::Test {
 protected:
  std::vector<std::string> Report(std::span<const std::uint8_t> bytes, ReportMode mode,
                                  LocalDateTime t = kT) {
    return Run(mode).Bodies(ExactBuffer(bytes).span(), kPeer, t);
  }
  WindowLinesRun& Run(ReportMode mode) { return mode == ReportMode::Flow ? flows_ : packets_; }

  // Must stay declared before the two runs, which are built from it in declaration order.
  const DateTimeFormat format_{"%d.%m.%Y", "%H:%M:%S"};
  WindowLinesRun packets_{format_, ReportMode::Packet};
  WindowLinesRun flows_{format_, ReportMode::Flow};
};

TEST_F(WindowLinesTest, WritesTheExampleLinesExactly) {
  const auto datagram =
      nf5::EncodeDatagram(HeaderOf(std::nullopt, 10000), std::vector{ExampleRecord()});

  const auto packet = Report(datagram, ReportMode::Packet);
  ASSERT_EQ(packet.size(), 1u);
  EXPECT_EQ(MakeLogLine(format_, kT, packet[0]), "14.06.2024 10:15:30,5,1,192.0.2.7");

  const auto flow = Report(datagram, ReportMode::Flow);
  ASSERT_EQ(flow.size(), 1u);
  EXPECT_EQ(MakeLogLine(format_, kT, flow[0]),
            "14.06.2024 10:15:30,14.06.2024 10:15:24,14.06.2024 10:15:29,10.0.0.1:1234,"
            "10.0.0.200:80,5000");
}

TEST_F(WindowLinesTest, HeaderLinesCarryNoDateTime) {
  EXPECT_EQ(HeaderLine(ReportMode::Packet), "time,version,count,peer");
  EXPECT_EQ(HeaderLine(ReportMode::Flow), "time,start,end,source,destination,size");
  // The milliseconds are dropped first, so 00:00:00.999 counts as midnight, which is written as
  // the date alone.
  EXPECT_EQ(MakeLogLine(format_, MakeLocalDateTime(2024, 6, 14, 0, 0, 0, 999), "x"),
            "14.06.2024,x");
}

TEST_F(WindowLinesTest, PacketViewWritesOneLineForEveryDatagramThatHoldsACount) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    std::vector<std::string> bodies;
  };
  // Four bytes are enough: two big-endian 16-bit numbers, version and count. Neither is checked,
  // so version 9 gets a line and a count of 100 is printed although no record follows.
  const Case cases[] = {
      {"empty", {}, {}},
      {"1 byte", {0x00}, {}},
      {"3 bytes", {0x00, 0x05, 0x00}, {}},
      {"version 9, count 2", {0x00, 0x09, 0x00, 0x02}, {"9,2,192.0.2.7"}},
      {"all ones", {0xFF, 0xFF, 0xFF, 0xFF, 0x01}, {"65535,65535,192.0.2.7"}},
      {"version 5, count 100", Datagram(HeaderOf(100), 0), {"5,100,192.0.2.7"}},
      {"largest datagram", std::vector<std::uint8_t>(8192, 0x00), {"0,0,192.0.2.7"}},
  };
  // One run serves all the cases, so a short or odd datagram must leave nothing behind that
  // changes the next one's lines.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Report(c.bytes, ReportMode::Packet), c.bodies);
  }
}

TEST_F(WindowLinesTest, FlowViewWritesOneLinePerCompleteRecordInRecordOrder) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    std::size_t lines;
  };
  auto cut = [](std::vector<std::uint8_t> bytes, std::size_t size) {
    bytes.resize(size);
    return bytes;
  };
  // The header takes 24 bytes and a record 48. The lines are the smaller of the count and the
  // complete records present: 24 + 48 * 3 - 1 = 167 bytes hold two records and 47 bytes over, so
  // two lines. A count of 100 or 65535 gives no line at all, while 99 still gives 99. The version
  // is read big-endian, so 0x0500 is 1280 and not 5.
  const Case cases[] = {
      {"empty", {}, 0},
      {"7 bytes", cut(Datagram(HeaderOf(1), 1), 7), 0},
      {"header only, count 1", cut(Datagram(HeaderOf(1), 1), 24), 0},
      {"count 0", Datagram(HeaderOf(0), 1), 0},
      {"count 1", Datagram(HeaderOf(std::nullopt), 1), 1},
      {"count 99", Datagram(HeaderOf(std::nullopt), 99), 99},
      {"count 100", Datagram(HeaderOf(std::nullopt), 100), 0},
      {"count 65535", Datagram(HeaderOf(65535), 2), 0},
      {"version 9", Datagram(HeaderOf(std::nullopt, 10000, 9), 2), 0},
      {"version 5 in the low byte", Datagram(HeaderOf(std::nullopt, 10000, 0x0500), 2), 0},
      {"count 3, 2 records and 47 bytes", cut(Datagram(HeaderOf(3), 3), 24 + 48 * 3 - 1), 2},
      {"count 3, 2 records", Datagram(HeaderOf(3), 2), 2},
      {"count 2, 3 records", Datagram(HeaderOf(2), 3), 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto bodies = Report(c.bytes, ReportMode::Flow);
    ASSERT_EQ(bodies.size(), c.lines);
    for (std::size_t i = 0; i < bodies.size(); ++i) {
      // The source port is the record's index, so a swapped or skipped record shows up here.
      EXPECT_EQ(bodies[i], "14.06.2024 10:15:24,14.06.2024 10:15:29,10.0.0.1:" + std::to_string(i) +
                               ",10.0.0.200:80,5000");
    }
  }
}

TEST_F(WindowLinesTest, PlacesFlowsOnTheLocalClockByTheirUptimeOffsets) {
  struct Case {
    const char* name;
    // Held in 64 bits so that W fits in the sums and an offset can be negative, which means after
    // T.
    std::int64_t u, f, l;
    std::int64_t start_offset, end_offset;
  };
  // Offsets are milliseconds before T. In the plain row they are 10000 - 4000 and 10000 - 9000.
  // After a wrap the difference is taken modulo 2^32: 100 - (W - 4096) gives 4196. In the three
  // rows with an end offset of 0 the start offset is Last minus uptime modulo 2^32: 10500 - 10000
  // = 500, and 1000 - 2000 gives W - 1000.
  const Case cases[] = {
      {"plain", 10000, 4000, 9000, 6000, 1000},
      {"uptime wrapped", 100, W - 4096, W - 256, 4196, 356},
      {"ends at T", 10000, 4000, 10500, 500, 0},
      {"49 days before", 2000, W - 1000, 1000, W - 1000, 0},
      {"43 days before", 2 * H, 0, 0, W - 2 * H, 0},
      {"start after T and after end", 5, 10, 3, -5, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    nf5::FlowRecord record = ExampleRecord();
    record.First = static_cast<std::uint32_t>(c.f);
    record.Last = static_cast<std::uint32_t>(c.l);
    const auto datagram = nf5::EncodeDatagram(
        HeaderOf(std::nullopt, static_cast<std::uint32_t>(c.u)), std::vector{record});
    const auto bodies = Report(datagram, ReportMode::Flow);
    ASSERT_EQ(bodies.size(), 1u);
    // Both sides are cut to whole seconds: 356 ms before 10:15:30.250 is 10:15:29.894 and shows as
    // 10:15:29.
    EXPECT_EQ(bodies[0], format_.Format(LocalDateTime{kT.ms - c.start_offset}) + "," +
                             format_.Format(LocalDateTime{kT.ms - c.end_offset}) +
                             ",10.0.0.1:1234,10.0.0.200:80,5000");
  }
}

TEST_F(WindowLinesTest, WritesFlowTimesAsDatesAndTimesWithoutRoundingUp) {
  nf5::FlowRecord record = ExampleRecord();
  record.First = 0;
  record.Last = 200;
  // The largest 32-bit size must print as 4294967295, not as a negative number.
  record.dOctets = 0xFFFFFFFF;
  const auto datagram = nf5::EncodeDatagram(HeaderOf(std::nullopt, 1000), std::vector{record});
  // start = T - 1000 ms: 00:00:00.999, the date alone; end = T - 800 ms: 00:00:01.199.
  const auto bodies =
      Report(datagram, ReportMode::Flow, MakeLocalDateTime(2024, 6, 15, 0, 0, 1, 999));
  ASSERT_EQ(bodies.size(), 1u);
  EXPECT_EQ(bodies[0], "15.06.2024,15.06.2024 00:00:01,10.0.0.1:1234,10.0.0.200:80,4294967295");
  // 49 days and 17:02:46.296 before 14.06.2024 10:15:30.250.
  record.First = static_cast<std::uint32_t>(W - 1000);
  record.Last = 1000;
  const auto wrapped = Report(
      nf5::EncodeDatagram(HeaderOf(std::nullopt, 2000), std::vector{record}), ReportMode::Flow);
  ASSERT_EQ(wrapped.size(), 1u);
  // Two stamps of 19 characters and the comma between them make 39. The start is 17:12:43.954,
  // shown as 43 and not rounded up to 44.
  EXPECT_EQ(wrapped[0].substr(0, 39), "25.04.2024 17:12:43,14.06.2024 10:15:30");
}

TEST_F(WindowLinesTest, FlowErrorKeepsTheLinesAlreadyMadeAndDropsTheRest) {
  const auto datagram = Datagram(HeaderOf(std::nullopt), 5);
  RecordingSink sink(2);
  DatagramSummary summary;
  // The sink's exception must not leave the flow report, unlike in the packet view.
  EXPECT_NO_THROW(summary = flows_.Report(datagram, kPeer, kT, sink));
  ASSERT_EQ(sink.lines.size(), 2u);
  // Skips the stamp with its comma, 20 characters, and the start and end times, 39, to reach the
  // source with port 1, the second record.
  EXPECT_EQ(sink.lines[1].substr(20 + 39), ",10.0.0.1:1,10.0.0.200:80,5000");
  EXPECT_EQ(summary.records, 5u);  // the decode went on: the figures count every record

  // The next datagram is reported as usual.
  RecordingSink next;
  flows_.Report(datagram, kPeer, kT, next);
  EXPECT_EQ(next.lines.size(), 5u);
}

TEST_F(WindowLinesTest, PacketErrorReachesTheCaller) {
  RecordingSink sink(0);
  // The packet view passes the sink's exception on, so its caller has to be ready for it.
  EXPECT_THROW(packets_.Report(Datagram(HeaderOf(std::nullopt), 1), kPeer, kT, sink),
               std::runtime_error);
  EXPECT_TRUE(sink.lines.empty());
}

// Each line's stamp is the clock's time as it is made, while its flow is placed by the handling
// time read before the first line.
TEST_F(WindowLinesTest, LinesAreStampedWithTheClocksTimeAndFlowsPlacedByTheHandlingTime) {
  const auto datagram = Datagram(HeaderOf(std::nullopt), 2);
  LocalClock clock;
  const LocalDateTime before = clock.Now();
  RecordingSink sink;
  flows_.Report(datagram, kPeer, kT, sink, &clock);
  const LocalDateTime after = clock.Now();
  ASSERT_EQ(sink.lines.size(), 2u);
  const std::string body = "14.06.2024 10:15:24,14.06.2024 10:15:29,10.0.0.1:0,10.0.0.200:80,5000";
  // The stamp is whatever stands before the body and its comma; its length is not fixed, since
  // midnight is written without a time.
  const std::string stamp = sink.lines[0].substr(0, sink.lines[0].size() - body.size() - 1);
  EXPECT_EQ(sink.lines[0], stamp + "," + body);
  // The second may change while the report runs, so the time read before or after it is accepted.
  EXPECT_TRUE(stamp == format_.Format(before) || stamp == format_.Format(after)) << stamp;
  EXPECT_NE(stamp, format_.Format(kT));
}

TEST_F(WindowLinesTest, AFlowTimeBeyondTheRangeOfDateTimesEndsTheDatagram) {
  nf5::FlowRecord after_t = ExampleRecord();
  after_t.First = 10005;  // starts 5 ms after T
  const std::vector records = {ExampleRecord(), after_t, ExampleRecord()};
  const auto datagram = nf5::EncodeDatagram(HeaderOf(std::nullopt, 10000), records);
  // The first record lies before T and fits. The second starts at T + 5, which is past INT64_MAX
  // when T is only 2 below it, so the datagram ends there and the third record gets no line.
  EXPECT_EQ(Report(datagram, ReportMode::Flow, LocalDateTime{INT64_MAX - 2}).size(), 1u);
  // Here already the first record's start, T - 6000, falls below INT64_MIN.
  EXPECT_EQ(Report(datagram, ReportMode::Flow, LocalDateTime{INT64_MIN + 2}).size(), 0u);
}

}  // namespace
}  // namespace netflow
