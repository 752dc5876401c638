/*
 * Feeds encoded export datagrams with chosen sequence numbers and uptimes into ExporterFigures and
 * checks what its snapshot counts as lost, late, duplicate or restarted. A table of cases, each of
 * a single version, runs through one parameterised test that sums the address's streams before
 * comparing. Two further tests mix versions in one exporter and exceed the limit on streams.
 * Receive times are invented and move forward by a millisecond per datagram, so no case depends on
 * the clock.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "figures/exporter_figures.h"
#include "tests/figures/figures_feed.h"

namespace {

using figures_test::Message;
using netflow::ExportVersion;

constexpr auto kV5 = ExportVersion::kV5;
constexpr auto kV9 = ExportVersion::kV9;
constexpr auto kIpfix = ExportVersion::kIpfix;

// The zero defaults let a case name just the counts that move; the others are still compared, so
// an unexpected duplicate or restart fails the case.
struct Expected {
  std::uint64_t lost = 0;
  std::uint64_t late = 0;
  std::uint64_t duplicates = 0;
  std::uint64_t restarts = 0;
};

struct SequenceCase {
  std::string name;
  std::vector<Message> messages;
  Expected expected;
};

// A v5 sequence number counts records, so with 30 records per datagram the successor of V5(0) is
// V5(30). The constant default uptime keeps restarts out of cases that do not ask for one.
Message V5(std::uint32_t sequence, std::uint32_t uptime_ms = 1000, std::uint32_t engine = 0) {
  return {kV5, sequence, 30, engine, uptime_ms};
}
// Here the sequence counts export packets: the next one is always one higher, regardless of the 5
// records inside.
Message V9(std::uint32_t sequence, std::uint32_t source_id = 0, std::uint32_t uptime_ms = 1000) {
  return {kV9, sequence, 5, source_id, uptime_ms};
}
// Counts data records, as v5 does, but the number in a message is not in its header. An empty
// optional stands for a message whose records nobody decoded.
Message Ipfix(std::uint32_t sequence, std::optional<std::uint32_t> records, std::uint32_t domain) {
  return {kIpfix, sequence, records, domain};
}

// An sFlow datagram of four samples: its sequence counts datagrams, as v9's does.
Message Sflow(std::uint32_t sequence, std::uint32_t sub_agent = 0) {
  return {ExportVersion::kSflow5, sequence, 4, sub_agent};
}

// A gap counts as loss at once and is taken back if the missing datagram arrives: V5(0), V5(60)
// loses 30, and V5(30) then makes it 0 lost and 1 late. Sequences wrap modulo 2^32: 0xFFFFFFF0
// plus 30 records is 14, so that is progress. A jump far back, or an uptime that falls, is a
// restart and not a loss. In the last case the message of unknown length leaves 50 unjudged;
// counting resumes there, expects 60, gets 70 and reports 10 lost.
const std::vector<SequenceCase> kCases = {
    {"sflow_counts_datagrams", {Sflow(1), Sflow(2), Sflow(4), Sflow(3), Sflow(5)}, {.late = 1}},
    {"sflow_gap_of_two_datagrams", {Sflow(1), Sflow(4), Sflow(5)}, {.lost = 2}},
    {"sflow_sub_agents_apart", {Sflow(1, 1), Sflow(9, 2), Sflow(2, 1), Sflow(10, 2)}, {}},
    {"v5_in_order", {V5(0), V5(30), V5(60)}, {}},
    {"v5_gap_of_30_records", {V5(0), V5(60), V5(90)}, {.lost = 30}},
    {"v5_late_arrival_takes_back_its_loss", {V5(0), V5(60), V5(30), V5(90)}, {.late = 1}},
    {"v5_late_arrival_fills_part_of_a_gap", {V5(0), V5(90), V5(30)}, {.lost = 30, .late = 1}},
    {"v5_repeated_late_arrival_counts_once",
     {V5(0), V5(60), V5(30), V5(30)},
     {.late = 1, .duplicates = 1}},
    {"v5_duplicate", {V5(0), V5(30), V5(30), V5(60)}, {.duplicates = 1}},
    {"v5_wrap_at_2_32_is_progress", {V5(0xFFFFFFF0u), V5(14), V5(44)}, {}},
    {"v5_gap_across_the_wrap", {V5(0xFFFFFFF0u), V5(44)}, {.lost = 30}},
    {"v5_late_arrival_across_the_wrap", {V5(0xFFFFFFF0u), V5(44), V5(14)}, {.late = 1}},
    {"v5_restart_by_sequence_far_back",
     {V5(1'000'000, 5000), V5(1'000'030, 6000), V5(0, 7000), V5(30, 8000)},
     {.restarts = 1}},
    {"v5_restart_by_uptime_near_back",
     {V5(300, 100'000), V5(330, 101'000), V5(100, 50), V5(130, 60)},
     {.restarts = 1}},
    {"v5_restart_by_uptime_sequence_ahead",
     {V5(300, 100'000), V5(900'000, 10), V5(900'030, 20)},
     {.restarts = 1}},
    {"v5_uptime_wrap_is_no_restart", {V5(0, 0xFFFFFF00u), V5(30, 0x100)}, {}},
    {"v5_engines_kept_apart",
     {V5(0, 1000, 1), V5(5000, 1000, 2), V5(30, 1000, 1), V5(5030, 1000, 2)},
     {}},
    {"v9_packet_gap", {V9(7), V9(8), V9(11)}, {.lost = 2}},
    {"v9_late_packet", {V9(7), V9(9), V9(8), V9(10)}, {.late = 1}},
    {"v9_source_ids_kept_apart", {V9(10, 1), V9(500, 2), V9(11, 1), V9(501, 2)}, {}},
    {"v9_restart_by_uptime",
     {V9(40, 0, 90'000), V9(41, 0, 91'000), V9(0, 0, 200), V9(1, 0, 300)},
     {.restarts = 1}},
    {"ipfix_gap_per_domain",
     {Ipfix(0, 10, 1), Ipfix(100, 5, 2), Ipfix(10, 10, 1), Ipfix(115, 5, 2)},
     {.lost = 10}},
    {"ipfix_late_message", {Ipfix(0, 10, 1), Ipfix(20, 10, 1), Ipfix(10, 10, 1)}, {.late = 1}},
    {"ipfix_restart_far_back", {Ipfix(900'000, 10, 1), Ipfix(0, 10, 1)}, {.restarts = 1}},
    {"ipfix_without_records_skips_loss",
     {Ipfix(0, 10, 1), Ipfix(10, std::nullopt, 1), Ipfix(50, 10, 1), Ipfix(70, 10, 1)},
     {.lost = 10}},
};

class SequenceLoss : public testing::TestWithParam<SequenceCase> {};

TEST_P(SequenceLoss, CountsLossLateArrivalsAndRestarts) {
  const SequenceCase& c = GetParam();
  figures::ExporterFigures figures;
  std::int64_t t = 1'700'000'000 * figures_test::kSecond;
  for (const Message& message : c.messages) {
    // Only IPFIX gets its record count from outside; for the other versions the header is enough.
    figures_test::Feed(
        figures, figures_test::Sender("192.0.2.7"), figures_test::Encode(message), t,
        message.version == kIpfix ? figures_test::Decoded(message.units) : std::nullopt);
    t += figures_test::kMilli;
  }
  const auto snapshot = figures.Snapshot(t);
  // Each domain is a stream of its own; the address's total sums them.
  ASSERT_EQ(figures::AddressGroups(snapshot.exporters).size(), 1u);
  // Needed because engines, source ids and domains each have a row of their own, so a single row
  // would miss part of a case's loss.
  const auto total = figures::AddressTotal(snapshot.exporters);
  // Only the first message's version is read, so a case must not mix versions.
  const auto& v = total.Version(c.messages.front().version);
  // Late and duplicate datagrams count as received too.
  EXPECT_EQ(v.datagrams, c.messages.size());
  EXPECT_EQ(v.lost, c.expected.lost);
  EXPECT_EQ(v.late, c.expected.late);
  EXPECT_EQ(v.duplicates, c.expected.duplicates);
  EXPECT_EQ(v.restarts, c.expected.restarts);
}

// The case's name becomes the test's name, so it must be unique and consist of letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Cases, SequenceLoss, testing::ValuesIn(kCases),
                         [](const auto& test_info) { return test_info.param.name; });

TEST(SequenceLossMixed, VersionsFromOneExporterKeepTheirOwnCounters) {
  figures::ExporterFigures figures;
  const auto sender = figures_test::Sender("198.51.100.1");
  std::int64_t t = 1'700'000'000 * figures_test::kSecond;
  // Interleaved on purpose. v5 goes from 0 to 60 and misses 30 records; v9 goes 3, 4, 6 and misses
  // one packet. A shared counter would see jumps at each change of version.
  for (const Message& m : {V5(0), V9(3), V5(60), V9(4), V9(6)}) {
    figures_test::Feed(figures, sender, figures_test::Encode(m), t += figures_test::kMilli);
  }
  const auto row = figures.Snapshot(t).exporters.at(0);
  EXPECT_EQ(row.Version(kV5).lost, 30u);  // records
  EXPECT_EQ(row.Version(kV9).lost, 1u);   // export packets
  EXPECT_EQ(row.Records(), 2 * 30u + 3 * 5u);
  // Both versions use domain 0 and so share one row, yet each has its own sequence counter.
  EXPECT_EQ(row.streams, 2u);
}

TEST(SequenceLossMixed, EachDomainIsAStreamOfItsOwnUpToTheLimit) {
  // Room for four streams, while six domains will send.
  figures::ExporterFigures figures(4);
  const auto sender = figures_test::Sender("198.51.100.1");
  std::int64_t t = 1'700'000'000 * figures_test::kSecond;
  // Within a domain the two numbers follow each other; between domains they jump by 99, which a
  // common counter would report as loss.
  for (std::uint32_t id = 0; id < 6; ++id) {
    figures_test::Feed(figures, sender, figures_test::Encode(V9(id * 100, id)),
                       t += figures_test::kMilli);
    figures_test::Feed(figures, sender, figures_test::Encode(V9(id * 100 + 1, id)),
                       t += figures_test::kMilli);
  }
  const auto snapshot = figures.Snapshot(t);
  ASSERT_EQ(snapshot.exporters.size(), 4u);
  for (std::uint32_t id = 0; id < 4; ++id) {
    EXPECT_EQ(snapshot.exporters[id].domain, id);
    EXPECT_EQ(snapshot.exporters[id].Version(kV9).lost, 0u) << "domains keep their own sequences";
  }
  // Domains 4 and 5 came after the limit was reached, so their two datagrams each are only counted
  // in the common total.
  EXPECT_EQ(snapshot.others.datagrams, 4u);
}

}  // namespace
