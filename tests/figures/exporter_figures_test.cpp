/*
 * Feeds hand-made NetFlow, IPFIX and sFlow datagrams with chosen receive times to ExporterFigures
 * and checks the rows that Snapshot returns. Time enters only as arguments, in nanoseconds, so
 * rates, clock offsets and silences are exact and no test waits. The sequence numbers are chosen
 * with care, because loss and restarts are judged from them and a careless value would change the
 * figures. Later tests cover how streams are told apart by address, port and domain, and what
 * happens beyond the limit on senders.
 */
#include "figures/exporter_figures.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "figures/figure_text.h"
#include "tests/figures/figures_feed.h"
#include "tests/support/export_datagrams.h"
#include "tools/netflow_v5_writer.h"

namespace {

using figures_test::kMilli;
using figures_test::kSecond;
using figures_test::Sender;
using netflow::ExportVersion;

// A whole second, so that offsets of whole seconds from it fall on the edges of the rate window's
// one-second steps.
constexpr std::int64_t kStart = 1'700'000'000 * kSecond;

// The v5 sequence counts records, not datagrams: after V5(0) with its 30 records the stream goes
// on without loss at V5(30).
std::vector<std::uint8_t> V5(std::uint32_t sequence, std::size_t records = 30) {
  return nf5::EncodeDatagram({.flow_sequence = sequence}, std::vector<nf5::FlowRecord>(records));
}

TEST(ExporterFigures, RatesCoverTheLastTenSeconds) {
  figures::ExporterFigures figures;
  // 10 datagrams of 30 records per second for 20 seconds.
  for (int i = 0; i < 200; ++i) {
    figures_test::Feed(figures, Sender("192.0.2.7"), V5(30 * i), kStart + i * 100 * kMilli);
  }
  struct Case {
    std::int64_t now;
    double datagrams_per_second;
  };
  // The window is the current second and the 9 before it, up to now.
  for (const Case& c : {Case{kStart + 20 * kSecond, 90.0 / 9},  // seconds 11..19 full
                        Case{kStart + 20 * kSecond + kSecond / 2, 90.0 / 9.5},
                        Case{kStart + 25 * kSecond, 40.0 / 9},  // seconds 16..19 full, 20.. empty
                        Case{kStart + 30 * kSecond, 0.0}, Case{kStart + 60 * kSecond, 0.0}}) {
    // At 20.5 s the window holds seconds 11 to 19 and half of second 20: 90 datagrams over 9.5 s.
    // At 25 s it starts at second 16, so 40 remain over 9 s, and at 30 s it starts at 21, after
    // the last datagram.
    const auto row = figures.Snapshot(c.now).exporters.at(0);
    EXPECT_DOUBLE_EQ(row.datagrams_per_second, c.datagrams_per_second) << c.now - kStart;
    EXPECT_DOUBLE_EQ(row.records_per_second, 30 * c.datagrams_per_second) << c.now - kStart;
  }
}

TEST(ExporterFigures, RatesOfANewExporterCountFromItsFirstDatagram) {
  figures::ExporterFigures figures;
  for (int i = 0; i < 40; ++i) {
    figures_test::Feed(figures, Sender("192.0.2.7"), V5(30 * i), kStart + i * 50 * kMilli);
  }
  // 40 datagrams over the 2 seconds since the first.
  const auto row = figures.Snapshot(kStart + 2 * kSecond).exporters.at(0);
  // Dividing by the full window would give about 4.4 per second; a row younger than the window is
  // divided by its own age, 2 s.
  EXPECT_DOUBLE_EQ(row.datagrams_per_second, 20.0);
  EXPECT_EQ(row.first_seen_ns, kStart);
  EXPECT_EQ(row.last_seen_ns, kStart + 39 * 50 * kMilli);
}

TEST(ExporterFigures, RatesOverLessThanASecondCountOneSecond) {
  figures::ExporterFigures figures;
  for (int i = 0; i < 5; ++i) {
    figures_test::Feed(figures, Sender("192.0.2.7"), V5(30 * i), kStart + i * 10 * kMilli);
  }
  // The 5 datagrams span a tenth of a second, which taken literally would be 50 per second. The
  // divisor does not go below 1 s.
  EXPECT_DOUBLE_EQ(figures.Snapshot(kStart + 100 * kMilli).exporters.at(0).datagrams_per_second,
                   5.0);
}

TEST(ExporterFigures, ClockOffsetIsExportTimeMinusReceiveTime) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> datagram;
    std::int64_t receive_ns;
    std::int64_t offset_ms;
  };
  // v5_ahead is 1000.5 s minus 1000.2 s, or 300 ms. v5_behind is one nanosecond past 3 s behind
  // and rounds down to -3001. In v9_behind the header's second covers 1000 up to 1001 s, so
  // against 1002.5 s the nearest offset is -1.5 s, cut to -1000 ms. For ipfix_ahead_part, just
  // under 1 s ahead is cut to 0.
  const std::vector<Case> cases = {
      {"v5_ahead", nf5::EncodeDatagram({.unix_secs = 1000, .unix_nsecs = 500'000'000}, {}),
       1000 * kSecond + 200 * kMilli, 300},
      {"v5_behind", nf5::EncodeDatagram({.unix_secs = 1000}, {}), 1003 * kSecond + 1, -3001},
      // v9 and IPFIX state whole seconds, cut off: the offset nearest 0 that the header allows,
      // in whole seconds.
      {"v9_behind", test_support::EncodeV9({.unix_secs = 1000}), 1002 * kSecond + 500 * kMilli,
       -1000},
      {"v9_same_clock", test_support::EncodeV9({.unix_secs = 1000}), 1000 * kSecond + 630 * kMilli,
       0},
      {"v9_same_clock_late", test_support::EncodeV9({.unix_secs = 1000}), 1001 * kSecond + 2, 0},
      {"ipfix_ahead", test_support::EncodeIpfix({.export_time = 1060}), 1000 * kSecond, 60'000},
      {"ipfix_ahead_part", test_support::EncodeIpfix({.export_time = 1001}), 1000 * kSecond + 1, 0},
  };
  for (const Case& c : cases) {
    figures::ExporterFigures figures;
    figures_test::Feed(figures, Sender("192.0.2.7"), c.datagram, c.receive_ns);
    EXPECT_EQ(figures.Snapshot(c.receive_ns).exporters.at(0).clock_offset_ms, c.offset_ms)
        << c.name;
  }
}

TEST(ExporterFigures, KeepsTheLatestV5DelayAndSampling) {
  figures::ExporterFigures figures;
  netflow::FlowDecoder decoder;  // the delay is the decode's finding
  nf5::FlowRecord record;
  // With the header's SysUptime of 10,000 ms, a flow that ended at 9000 gives a delay of 1000 ms.
  record.Last = 9000;
  figures_test::FeedDecoded(
      figures, decoder, Sender("192.0.2.7"),
      nf5::EncodeDatagram({.SysUptime = 10'000, .sampling_interval = 0x4064}, std::vector{record}),
      kStart);
  // A datagram without records leaves the delay as it was.
  figures_test::FeedDecoded(
      figures, decoder, Sender("192.0.2.7"),
      nf5::EncodeDatagram({.SysUptime = 11'000, .sampling_interval = 0x83E8}, {}), kStart + 1);
  const auto row = figures.Snapshot(kStart + 2).exporters.at(0);
  EXPECT_EQ(row.export_delay_ms, 1000);
  // From the second datagram: 0x83E8 has mode 2 in its top two bits and 1000 in the lower 14.
  // Sampling stands in the header, so a datagram without records still updates it.
  EXPECT_EQ(row.sampling, (netflow::V5Sampling{2, 1000}));

  figures::ExporterFigures v9_only;
  figures_test::Feed(v9_only, Sender("192.0.2.8"), test_support::EncodeV9({}), kStart);
  const auto v9_row = v9_only.Snapshot(kStart).exporters.at(0);
  // Empty rather than 0, so a value no datagram stated differs from a stated zero.
  EXPECT_FALSE(v9_row.export_delay_ms);
  EXPECT_FALSE(v9_row.sampling);
}

TEST(ExporterFigures, MalformedDatagramsCountButJudgeNothing) {
  figures::ExporterFigures figures;
  const auto sender = Sender("192.0.2.7");
  figures_test::Feed(figures, sender, V5(0), kStart);
  // The three bad datagrams fail in different ways: a version that is not known, a single byte
  // where the version takes two, and a v5 datagram one byte shorter than its record count demands.
  figures_test::Feed(figures, sender, std::vector<std::uint8_t>{0, 7, 0, 0}, kStart + 1);
  figures_test::Feed(figures, sender, std::vector<std::uint8_t>{0}, kStart + 2);
  auto cut = V5(30);
  cut.pop_back();
  figures_test::Feed(figures, sender, cut, kStart + 3);
  // The same sequence as the cut datagram. No loss is expected below, so the cut one must not have
  // moved the expected sequence on.
  figures_test::Feed(figures, sender, V5(30), kStart + 4);
  const auto row = figures.Snapshot(kStart + 5).exporters.at(0);
  EXPECT_EQ(row.datagrams, 5u);
  EXPECT_EQ(row.Malformed(), 3u);
  EXPECT_EQ(row.malformed[static_cast<std::size_t>(netflow::Malformation::kUnknownVersion)], 1u);
  EXPECT_EQ(row.malformed[static_cast<std::size_t>(netflow::Malformation::kTooShort)], 1u);
  EXPECT_EQ(row.malformed[static_cast<std::size_t>(netflow::Malformation::kLengthMismatch)], 1u);
  EXPECT_EQ(row.Version(ExportVersion::kV5).datagrams, 2u);
  EXPECT_EQ(row.Version(ExportVersion::kV5).lost, 0u);
  EXPECT_EQ(row.Records(), 60u);
  // Malformed datagrams count in the bytes as well: 2 times 1464, plus 4, 1 and 1463, makes 4396.
  EXPECT_EQ(row.bytes, 2 * (24 + 30 * 48) + 4 + 1 + cut.size());
}

TEST(ExporterFigures, AnSflowSenderIsNamedAndHasNoClockToCompare) {
  figures::ExporterFigures figures;
  const auto sender = Sender("192.0.2.9");
  // The sFlow sequence counts datagrams, so going from 2 to 4 means one lost, however many samples
  // each one carries.
  for (const std::uint32_t sequence : {1u, 2u, 4u}) {
    figures_test::Feed(
        figures, sender,
        figures_test::Encode({.version = ExportVersion::kSflow5, .sequence = sequence, .units = 3}),
        kStart + sequence);
  }
  const auto row = figures.Snapshot(kStart + 5).exporters.at(0);
  EXPECT_EQ(row.Malformed(), 0u);
  EXPECT_EQ(figures::VersionsText(row), "sflow5");
  EXPECT_EQ(row.Version(ExportVersion::kSflow5).datagrams, 3u);
  EXPECT_EQ(row.Version(ExportVersion::kSflow5).lost, 1u);  // datagram 3
  EXPECT_EQ(row.Records(), 9u);                             // samples
  // An sFlow header carries the agent's uptime but no time of day, so there is nothing to hold
  // against the receive time.
  EXPECT_FALSE(row.clock_offset_ms);
}

TEST(ExporterFigures, IpfixRecordsNeedTheDecodedNumber) {
  figures::ExporterFigures figures;
  const auto sender = Sender("192.0.2.7");
  figures_test::Feed(figures, sender, test_support::EncodeIpfix({.sequence = 0}, 40), kStart,
                     figures_test::Decoded(12));
  // Fed without a decoded count. An IPFIX header does not state its number of records, so this
  // datagram adds none and is counted as one without records. Its sequence of 12 follows from the
  // 12 records before it.
  figures_test::Feed(figures, sender, test_support::EncodeIpfix({.sequence = 12}, 40), kStart + 1);
  const auto ipfix = figures.Snapshot(kStart + 2).exporters.at(0).Version(ExportVersion::kIpfix);
  EXPECT_EQ(ipfix.datagrams, 2u);
  EXPECT_EQ(ipfix.records, 12u);
  EXPECT_EQ(ipfix.datagrams_without_records, 1u);
}

TEST(ExporterFigures, OneRowPerStreamOrderedByAddressPortAndDomain) {
  figures::ExporterFigures figures;
  figures_test::Feed(figures, Sender("2001:db8::1", 4000), V5(0), kStart);
  figures_test::Feed(figures, Sender("192.0.2.10", 5000), V5(0), kStart);
  // The same IPv4 exporter as a dual-stack socket shows it.
  figures_test::Feed(figures, Sender("::ffff:192.0.2.10", 5000), V5(30), kStart);
  // v5, v9 and IPFIX senders on one host, each from a port of its own.
  figures_test::Feed(figures, Sender("192.0.2.9", 5002),
                     test_support::EncodeIpfix({.domain = 0}, 40), kStart);
  figures_test::Feed(figures, Sender("192.0.2.9", 5001), test_support::EncodeV9({.source_id = 0}),
                     kStart);
  figures_test::Feed(figures, Sender("192.0.2.9", 5000), V5(0), kStart);
  // Two IPFIX sessions behind one address and one domain: neither sees the other's sequence.
  for (std::uint32_t i = 0; i < 3; ++i) {
    // The ports alternate with the same sequences 0, 10 and 20. Sharing one row, the second
    // session would look like repeats of the first, so the zero loss and restarts below show that
    // they are kept apart.
    for (const std::uint16_t port : {6000, 6001}) {
      figures_test::Feed(figures, Sender("192.0.2.11", port),
                         test_support::EncodeIpfix({.sequence = 10 * i}, 40), kStart + i,
                         figures_test::Decoded(10));
    }
  }
  const auto rows = figures.Snapshot(kStart + 5).exporters;
  std::vector<std::string> names;
  for (const auto& row : rows) {
    names.push_back(netflow::EndpointText(row.exporter) + "/" + std::to_string(row.domain));
  }
  EXPECT_EQ(names,
            (std::vector<std::string>{"192.0.2.9:5000/0", "192.0.2.9:5001/0", "192.0.2.9:5002/0",
                                      "192.0.2.10:5000/0", "192.0.2.11:6000/0", "192.0.2.11:6001/0",
                                      "[2001:db8::1]:4000/0"}));
  EXPECT_EQ(rows[3].datagrams, 2u);
  EXPECT_EQ(rows[3].Version(ExportVersion::kV5).lost, 0u);
  for (const auto& session : {rows[4], rows[5]}) {
    EXPECT_EQ(session.Version(ExportVersion::kIpfix).records, 30u);
    EXPECT_EQ(session.Version(ExportVersion::kIpfix).lost, 0u);
    EXPECT_EQ(session.Version(ExportVersion::kIpfix).restarts, 0u);
  }
  const auto groups = figures::AddressGroups(rows);
  ASSERT_EQ(groups.size(), 4u);
  EXPECT_EQ(groups[0].size(), 3u);
  // The groups follow the rows: .9 with three ports, then .10, .11 and the IPv6 host. Index 2 is
  // thus .11, whose two sessions of 30 records make 60.
  EXPECT_EQ(figures::AddressTotal(groups[2]).Records(), 60u);
}

TEST(ExporterFigures, ANewPortAfterSilenceIsOneRestartOfTheSameStream) {
  figures::ExporterFigures figures;
  const auto silence = figures::ExporterFigures::kPortRestartSilenceNs;
  figures_test::Feed(figures, Sender("192.0.2.7", 4000), V5(0), kStart);
  figures_test::Feed(figures, Sender("192.0.2.7", 4000), V5(30), kStart + kSecond);
  // Restarted on a new port, counting from 0 again: one restart, no loss.
  figures_test::Feed(figures, Sender("192.0.2.7", 4001), V5(0), kStart + kSecond + silence);
  figures_test::Feed(figures, Sender("192.0.2.7", 4001), V5(30), kStart + 2 * kSecond + silence);
  // A second port while the first still sends is another session, not a restart.
  figures_test::Feed(figures, Sender("192.0.2.7", 4002), V5(500), kStart + 2 * kSecond + silence);
  const auto rows = figures.Snapshot(kStart + 3 * kSecond + silence).exporters;
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(netflow::EndpointText(rows[0].exporter), "192.0.2.7:4001");
  // Two datagrams from port 4000 and two from 4001: the row keeps its counts across the restart
  // and takes on the new port.
  EXPECT_EQ(rows[0].datagrams, 4u);
  EXPECT_EQ(rows[0].Version(ExportVersion::kV5).restarts, 1u);
  EXPECT_EQ(rows[0].Version(ExportVersion::kV5).lost, 0u);
  EXPECT_EQ(netflow::EndpointText(rows[1].exporter), "192.0.2.7:4002");
  EXPECT_EQ(rows[1].Version(ExportVersion::kV5).restarts, 0u);
}

TEST(ExporterFigures, SendersBeyondTheLimitCountAsOthers) {
  figures::ExporterFigures figures(2);
  const auto datagram = V5(0);
  for (const char* address : {"192.0.2.1", "192.0.2.2", "192.0.2.3", "192.0.2.1", "192.0.2.4"}) {
    figures_test::Feed(figures, Sender(address), datagram, kStart);
  }
  const auto snapshot = figures.Snapshot(kStart);
  ASSERT_EQ(snapshot.exporters.size(), 2u);
  EXPECT_EQ(snapshot.exporters[0].datagrams, 2u);
  EXPECT_EQ(snapshot.others.datagrams, 2u);
  EXPECT_EQ(snapshot.others.bytes, 2 * datagram.size());
}

}  // namespace
