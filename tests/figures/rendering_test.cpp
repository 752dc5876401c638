/*
 * Compares the text that the renderers give for hand-built figures: the stats table, the one-line
 * live status and the Prometheus exposition, plus the small formatters they share in style. Two
 * row builders, one for a v5 exporter and one for an exporter of v9 and IPFIX, supply the input;
 * tests copy a row, change a few fields and put it in a snapshot next to socket counts. Time
 * enters only as the snapshot's own timestamp, so idle times and seen times come out the same on
 * each run. Expected strings are compared whole where layout matters and by fragments elsewhere,
 * so a change of wording, column width or family order shows up here first.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "figures/figure_text.h"
#include "figures/prometheus_text.h"
#include "figures/stats_table.h"
#include "tests/figures/figures_feed.h"

namespace {

using figures_test::kSecond;
using netflow::ExportVersion;

// Nanoseconds since the Unix epoch, as are the seen times derived from it. 1.7e18 still fits a
// signed 64-bit integer, whose limit is about 9.2e18.
constexpr std::int64_t kNow = 1'700'000'000 * kSecond;

// The slot's index is the enumerator's own value. The reference points into the row, so the
// builders can assign a whole set of figures through it while the row lives.
figures::VersionFigures& Version(figures::ExporterRow& row, ExportVersion version) {
  return row.versions[static_cast<std::size_t>(version)];
}

// The numbers agree with each other, and a change to one has to be carried to the others: 1200 v5
// datagrams of 30 records make 36000 records, and 10 datagrams per second make 300 records per
// second. The expected texts below repeat these values.
figures::ExporterRow V5Router() {
  figures::ExporterRow row;
  row.exporter = figures_test::Sender("192.0.2.7", 2055);
  row.datagrams = 1201;
  row.bytes = 1'758'024;
  row.first_seen_ns = kNow - 120 * kSecond;
  // 3.25 s before kNow: the fraction is cut off in the table's idle column ("3s") but kept in the
  // Prometheus gauge (1699999996.75).
  row.last_seen_ns = kNow - 3 * kSecond - 250'000'000;
  row.datagrams_per_second = 10;
  row.records_per_second = 300;
  Version(row, ExportVersion::kV5) = {.datagrams = 1200, .records = 36000, .lost = 30, .late = 2};
  // This one datagram is the difference between the row's 1201 and the 1200 counted under v5. It
  // fills the table's "bad" column.
  row.malformed[static_cast<std::size_t>(netflow::Malformation::kTooShort)] = 1;
  // Signed: shown as "+350ms" in the table and as 0.35 in the seconds gauge. The export delay
  // below it gets no sign, "1.5s".
  row.clock_offset_ms = 350;
  row.export_delay_ms = 1500;
  // Mode 2 with interval 100, which the table writes as "1:100 rnd" and Prometheus as the value
  // 100 with mode="random".
  row.sampling = netflow::V5Sampling{2, 100};
  return row;
}

// One exporter with two versions in a single row, 500 v9 datagrams and 10 of IPFIX. It leaves
// export delay and sampling unset, which the table shows as "-" and Prometheus by leaving those
// samples out.
figures::ExporterRow V9IpfixRouter() {
  figures::ExporterRow row;
  row.exporter = figures_test::Sender("2001:db8::1", 4739);
  row.datagrams = 510;
  row.bytes = 700'000;
  row.first_seen_ns = kNow - 900 * kSecond;
  // 400 s is 6 min 40 s, shown as "6m": the rest is dropped, not rounded to 7.
  row.last_seen_ns = kNow - 400 * kSecond;
  row.datagrams_per_second = 5;
  row.records_per_second = 25;
  // Loss in v9 is counted in packets, not records, so the table marks it "2 pkt" where the v5 row
  // has a bare 30.
  Version(row, ExportVersion::kV9) = {.datagrams = 500, .records = 2500, .lost = 2, .restarts = 1};
  // None of these ten datagrams had its records decoded. The row's record total is therefore a
  // lower bound, which the table marks with a plus: "2500+".
  Version(row, ExportVersion::kIpfix) = {.datagrams = 10, .datagrams_without_records = 10};
  row.clock_offset_ms = -2500;
  return row;
}

// Datagrams and bytes are the sums of the two rows: 1201 + 510 = 1711 and 1'758'024 + 700'000 =
// 2'458'024. The 4 kernel drops and 1 too long make the 5 lost datagrams in the table.
constexpr figures::SocketCounts kSocket = {
    .datagrams = 1711, .bytes = 2'458'024, .kernel_drops = 4, .too_long = 1};

// Each exporter gives a line for its address and an indented one for its port and domain; with a
// single stream per address the two carry the same figures. Columns are as wide as their widest
// cell, so "9,10" and "2 pkt" push "ver" and "lost" one place beyond their headings. The socket's
// 5 stands in the "lost" column, and the closing sentence splits it by cause.
TEST(StatsTable, OneRowPerExporterThenTheSocket) {
  const figures::FiguresSnapshot snapshot = {kNow, {V5Router(), V9IpfixRouter()}, {}};
  EXPECT_EQ(figures::RenderStatsTable(snapshot, kSocket),
            "exporter      ver  datagrams records dgram/s rec/s  lost bad restarts  clock delay "
            "sampling  idle\n"
            "192.0.2.7     5         1201   36000    10.0   300    30   1        0 +350ms  1.5s "
            "1:100 rnd 3s\n"
            "  :2055 dom 0 5         1201   36000    10.0   300    30   1        0 +350ms  1.5s "
            "1:100 rnd 3s\n"
            "2001:db8::1   9,10       510   2500+     5.0  25.0 2 pkt   0        1  -2.5s     - "
            "-         6m\n"
            "  :4739 dom 0 9,10       510   2500+     5.0  25.0 2 pkt   0        1  -2.5s     - "
            "-         6m\n"
            "this socket             1711                           5\n"
            "this socket lost 5 datagrams: 4 kernel drops, 1 too long, 0 receive errors\n");
}

// The third member of the snapshot holds the senders that have no row of their own. It is zero in
// the test above, where the "other senders" line is absent; here its 7 datagrams bring the line
// out. With a socket loss of 0 the closing sentence goes away, and the columns shrink to their
// headings.
TEST(StatsTable, WithoutExportersOrLossOnlyTheSocketRow) {
  const figures::FiguresSnapshot snapshot = {kNow, {}, {.datagrams = 7, .bytes = 700}};
  EXPECT_EQ(figures::RenderStatsTable(snapshot, {.datagrams = 7}),
            "exporter      ver datagrams records dgram/s rec/s lost bad restarts clock delay "
            "sampling idle\n"
            "other senders             7\n"
            "this socket               7                          0\n");
}

// Counts that are zero (templates expired, waiting sets evicted, loss entries forgotten) get no
// line in the table, while Prometheus still prints the expired templates with the value 0, so that
// the series exists before the first event.
TEST(StatsTable, EachLimitThatDroppedSomethingGetsALineWithTheLimit) {
  figures::ExporterRow row = V5Router();
  // Evictions of sequence counters are counted in the exporter's row, unlike the other figures
  // here, which come from the decoder. They still share the same block of lines at the table's
  // end.
  row.streams_evicted = 2;
  figures::FiguresSnapshot snapshot = {kNow, {row}, {}};
  // The decoder's figures are set apart from the rest of the snapshot. Without them the exposition
  // has no template or waiting-set families, as the full text in ExpositionOfOneV5Exporter shows.
  snapshot.decoder = netflow::DecoderLimitFigures{
      .losses = {.templates = {.evicted = 1204, .expired = 0, .refused = 3},
                 .waiting = {.expired = 1, .evicted = 0},
                 .exporters_forgotten = 5,
                 .loss_entries_forgotten = 0}};
  const std::string table = figures::RenderStatsTable(snapshot, {});
  // Only the end is compared: the rows above are covered by other tests. The order of the five
  // lines is part of what is checked, and so are the limits quoted in them, so changing a limit
  // means changing this text.
  EXPECT_TRUE(table.ends_with(
      "templates evicted: 1,204 (limit 1,024 per exporter stream, 4,096 and 262,144 fields in "
      "all)\n"
      "templates refused: 3 (more than 512 fields)\n"
      "waiting sets expired: 1 (held for 10 min)\n"
      "sender figures dropped: 5 (limit 4,096 senders, silent for 30 min)\n"
      "sequence counters evicted: 2 (limit 64 per exporter, silent for 30 min)\n"))
      << table;

  const std::string metrics = figures::RenderPrometheus(snapshot, {});
  // The newline in front ties the name to the start of a line, where a HELP or TYPE line cannot
  // match; the one behind ties down the whole value, so that 1204 does not match 12040.
  for (const char* sample :
       {"\nambrel_templates_evicted_total 1204\n", "\nambrel_templates_expired_total 0\n",
        "\nambrel_templates_refused_total 3\n", "\nambrel_waiting_sets_expired_total 1\n",
        "\nambrel_sender_figures_dropped_total 5\n",
        "\nambrel_sequence_counters_evicted_total 2\n"}) {
    EXPECT_NE(metrics.find(sample), std::string::npos) << sample;
  }
}

TEST(FigureText, CountsAreGroupedByThousands) {
  // 999 is the last count without a separator and 1000 the first with one; zero must still give a
  // digit.
  for (const auto& [count, text] : std::vector<std::pair<std::uint64_t, std::string>>{
           {0, "0"}, {999, "999"}, {1000, "1,000"}, {1'234'567, "1,234,567"}}) {
    EXPECT_EQ(figures::GroupedText(count), text);
  }
}

// Uses wide values in each column that grows with traffic: a fifteen-character address, an
// eight-digit datagram count and a ten-digit record count.
TEST(StatsTable, FitsOneHundredColumnsForBusyIpv4Exporters) {
  figures::ExporterRow row = V5Router();
  row.exporter = figures_test::Sender("203.113.200.100");
  // A day at 1000 datagrams of 30 records per second.
  row.datagrams = 86'400'000;
  // The suffix makes the product 64 bits wide: 2,592,000,000 is beyond a 32-bit int, in which 30 *
  // 86'400'000 would overflow.
  Version(row, ExportVersion::kV5).records = 30ull * 86'400'000;
  row.datagrams_per_second = 1000.2;
  row.records_per_second = 30'006.0;
  const std::string table = figures::RenderStatsTable({kNow, {row}, {}}, kSocket);
  // Walks line by line and relies on the last line ending in a newline too: begin then lands on
  // table.size() and the loop ends.
  for (std::size_t begin = 0; begin < table.size();) {
    const std::size_t end = table.find('\n', begin);
    // The newline itself is not part of the length, so a line may hold exactly 100 characters.
    EXPECT_LE(end - begin, 100u) << table.substr(begin, end - begin);
    begin = end + 1;
  }
}

// Rates are added over the exporters: 10 + 5 = 15.0 and 300 + 25 = 325. The loss of 32 adds 30 v5
// records and 2 v9 packets, whatever their unit. Dropped comes from the socket alone, 4 + 1 = 5.
TEST(LiveStatus, SumsRatesAndLosses) {
  const figures::FiguresSnapshot snapshot = {kNow, {V5Router(), V9IpfixRouter()}, {}};
  EXPECT_EQ(figures::RenderLiveStatus(snapshot, kSocket),
            "15.0 datagrams/s, 325 records/s, 2 exporters, 32 lost, 5 dropped");
  // A single exporter takes the singular, and a zero loss is still written out, unlike in the
  // table's closing line.
  EXPECT_EQ(figures::RenderLiveStatus({kNow, {V5Router()}, {}}, {}),
            "10.0 datagrams/s, 300 records/s, 1 exporter, 30 lost, 0 dropped");
}

// Spans are cut, not rounded, and use the largest unit that fits: 9999 ms is "9.9s", 59'999 ms is
// "59s". Seconds keep one decimal below ten and lose it from 10'000 ms on. INT64_MIN is included
// because its magnitude does not fit a signed 64-bit integer, so a plain negation would overflow;
// divided by 86'400'000 ms it gives the 106751991167 days expected.
TEST(FigureText, Spans) {
  struct Case {
    std::int64_t ms;
    bool with_sign;
    const char* text;
  };
  for (const Case& c :
       {Case{0, true, "+0ms"}, Case{999, false, "999ms"}, Case{-1000, true, "-1.0s"},
        Case{9999, true, "+9.9s"}, Case{10'000, false, "10s"}, Case{59'999, false, "59s"},
        Case{60'000, false, "1m"}, Case{-3'600'000, true, "-1h"}, Case{90'000'000, false, "1d"},
        Case{INT64_MIN, true, "-106751991167d"}}) {
    EXPECT_EQ(figures::SpanText(c.ms, c.with_sign), c.text) << c.ms;
  }
  // Takes nanoseconds, not milliseconds. A negative span, as when the last datagram is stamped
  // later than the snapshot, counts as no idle time.
  EXPECT_EQ(figures::IdleText(-5), "0s");
  // One nanosecond short of a minute stays at 59 s.
  EXPECT_EQ(figures::IdleText(59 * kSecond + 999'999'999), "59s");
  EXPECT_EQ(figures::IdleText(61 * kSecond), "1m");
}

// An interval of 0 reads like no sampling data at all. Mode 0 adds no word, mode 1 adds "det", and
// a mode without a word is shown by its number, "m3".
TEST(FigureText, Sampling) {
  EXPECT_EQ(figures::SamplingText(std::nullopt), "-");
  EXPECT_EQ(figures::SamplingText(netflow::V5Sampling{0, 0}), "-");
  EXPECT_EQ(figures::SamplingText(netflow::V5Sampling{0, 10}), "1:10");
  // 16383 is 2^14 - 1, the largest interval that fits the 14 bits a NetFlow v5 header has for it.
  EXPECT_EQ(figures::SamplingText(netflow::V5Sampling{1, 16383}), "1:16383 det");
  EXPECT_EQ(figures::SamplingText(netflow::V5Sampling{3, 5}), "1:5 m3");
}

// Compares the complete exposition, so the order of families, the HELP wording and the final
// newline are all fixed here.
TEST(Prometheus, ExpositionOfOneV5Exporter) {
  figures::ExporterRow row = V5Router();
  // Clearing the malformed counts and lowering the total to 1200 keeps the row consistent. All
  // three reasons still appear, each with the value 0.
  row.malformed = {};
  row.datagrams = 1200;
  // A fraction shows that gauges keep it (300.5), while the whole rate of 10 is written without a
  // decimal point.
  row.records_per_second = 300.5;
  const std::string text = figures::RenderPrometheus({kNow, {row}, {}}, kSocket);
  // Families without a sample, such as lost packets for a v5 exporter, still print their HELP and
  // TYPE lines. Times and spans are converted to seconds: 120 s before kNow gives 1699999880, and
  // 350 ms gives 0.35. The raw string opens directly before the first "#", as a line break there
  // would become part of the expected text.
  EXPECT_EQ(
      text,
      R"(# HELP ambrel_exporter_datagrams_total Well-formed export datagrams received, by export version.
# TYPE ambrel_exporter_datagrams_total counter
ambrel_exporter_datagrams_total{exporter="192.0.2.7",port="2055",domain="0",version="5"} 1200
# HELP ambrel_exporter_records_total Flow records as decoded; where no decoder ran, v5 and v9 by header count, sFlow by samples.
# TYPE ambrel_exporter_records_total counter
ambrel_exporter_records_total{exporter="192.0.2.7",port="2055",domain="0",version="5"} 36000
# HELP ambrel_exporter_datagrams_without_records_total IPFIX messages whose records were not decoded: neither counted nor checked.
# TYPE ambrel_exporter_datagrams_without_records_total counter
# HELP ambrel_exporter_lost_records_total Records missing by the v5 and IPFIX sequence numbers.
# TYPE ambrel_exporter_lost_records_total counter
ambrel_exporter_lost_records_total{exporter="192.0.2.7",port="2055",domain="0",version="5"} 30
# HELP ambrel_exporter_lost_packets_total Export packets missing by the v9 and sFlow sequence numbers.
# TYPE ambrel_exporter_lost_packets_total counter
# HELP ambrel_exporter_late_datagrams_total Datagrams that arrived after a newer one and filled a sequence gap.
# TYPE ambrel_exporter_late_datagrams_total counter
ambrel_exporter_late_datagrams_total{exporter="192.0.2.7",port="2055",domain="0",version="5"} 2
# HELP ambrel_exporter_duplicate_datagrams_total Datagrams whose sequence numbers had all arrived before.
# TYPE ambrel_exporter_duplicate_datagrams_total counter
ambrel_exporter_duplicate_datagrams_total{exporter="192.0.2.7",port="2055",domain="0",version="5"} 0
# HELP ambrel_exporter_restarts_total Exporter restarts: sequence far backwards or uptime backwards.
# TYPE ambrel_exporter_restarts_total counter
ambrel_exporter_restarts_total{exporter="192.0.2.7",port="2055",domain="0",version="5"} 0
# HELP ambrel_exporter_bytes_total Bytes of every datagram received from the exporter.
# TYPE ambrel_exporter_bytes_total counter
ambrel_exporter_bytes_total{exporter="192.0.2.7",port="2055",domain="0"} 1758024
# HELP ambrel_exporter_malformed_datagrams_total Datagrams with a malformed export header, by reason.
# TYPE ambrel_exporter_malformed_datagrams_total counter
ambrel_exporter_malformed_datagrams_total{exporter="192.0.2.7",port="2055",domain="0",reason="too_short"} 0
ambrel_exporter_malformed_datagrams_total{exporter="192.0.2.7",port="2055",domain="0",reason="unknown_version"} 0
ambrel_exporter_malformed_datagrams_total{exporter="192.0.2.7",port="2055",domain="0",reason="length_mismatch"} 0
# HELP ambrel_exporter_unchecked_datagrams_total Datagrams of sequence counters beyond the limit per exporter, not checked.
# TYPE ambrel_exporter_unchecked_datagrams_total counter
ambrel_exporter_unchecked_datagrams_total{exporter="192.0.2.7",port="2055",domain="0"} 0
# HELP ambrel_exporter_datagrams_per_second Datagrams per second over the last 10 seconds.
# TYPE ambrel_exporter_datagrams_per_second gauge
ambrel_exporter_datagrams_per_second{exporter="192.0.2.7",port="2055",domain="0"} 10
# HELP ambrel_exporter_records_per_second Records per second over the last 10 seconds.
# TYPE ambrel_exporter_records_per_second gauge
ambrel_exporter_records_per_second{exporter="192.0.2.7",port="2055",domain="0"} 300.5
# HELP ambrel_exporter_first_seen_seconds Unix time of the first datagram from the exporter.
# TYPE ambrel_exporter_first_seen_seconds gauge
ambrel_exporter_first_seen_seconds{exporter="192.0.2.7",port="2055",domain="0"} 1699999880
# HELP ambrel_exporter_last_seen_seconds Unix time of the latest datagram from the exporter.
# TYPE ambrel_exporter_last_seen_seconds gauge
ambrel_exporter_last_seen_seconds{exporter="192.0.2.7",port="2055",domain="0"} 1699999996.75
# HELP ambrel_exporter_clock_offset_seconds Export time in the latest header minus its receive time; positive: ahead.
# TYPE ambrel_exporter_clock_offset_seconds gauge
ambrel_exporter_clock_offset_seconds{exporter="192.0.2.7",port="2055",domain="0"} 0.35
# HELP ambrel_exporter_export_delay_seconds NetFlow v5: SysUptime minus the newest record's end in the latest datagram.
# TYPE ambrel_exporter_export_delay_seconds gauge
ambrel_exporter_export_delay_seconds{exporter="192.0.2.7",port="2055",domain="0",version="5"} 1.5
# HELP ambrel_exporter_sampling_interval NetFlow v5: the sampling interval of the latest header, labelled by mode.
# TYPE ambrel_exporter_sampling_interval gauge
ambrel_exporter_sampling_interval{exporter="192.0.2.7",port="2055",domain="0",version="5",mode="random"} 100
# HELP ambrel_exporters Exporter addresses with figures of their own.
# TYPE ambrel_exporters gauge
ambrel_exporters 1
# HELP ambrel_exporter_streams Exporter streams (address, port and domain) with figures of their own.
# TYPE ambrel_exporter_streams gauge
ambrel_exporter_streams 1
# HELP ambrel_other_senders_datagrams_total Datagrams from senders beyond the exporter limit.
# TYPE ambrel_other_senders_datagrams_total counter
ambrel_other_senders_datagrams_total 0
# HELP ambrel_other_senders_bytes_total Bytes from senders beyond the exporter limit.
# TYPE ambrel_other_senders_bytes_total counter
ambrel_other_senders_bytes_total 0
# HELP ambrel_socket_datagrams_total Datagrams the receiving socket delivered.
# TYPE ambrel_socket_datagrams_total counter
ambrel_socket_datagrams_total 1711
# HELP ambrel_socket_bytes_total Bytes the receiving socket delivered.
# TYPE ambrel_socket_bytes_total counter
ambrel_socket_bytes_total 2458024
# HELP ambrel_socket_kernel_drops_total Datagrams the kernel dropped before they could be read.
# TYPE ambrel_socket_kernel_drops_total counter
ambrel_socket_kernel_drops_total 4
# HELP ambrel_socket_too_long_datagrams_total Datagrams longer than the receive buffer, dropped whole.
# TYPE ambrel_socket_too_long_datagrams_total counter
ambrel_socket_too_long_datagrams_total 1
# HELP ambrel_socket_receive_errors_total Failed receives on the socket.
# TYPE ambrel_socket_receive_errors_total counter
ambrel_socket_receive_errors_total 0
# HELP ambrel_sequence_counters_evicted_total Sequence counters silent for long that gave their place to a new one.
# TYPE ambrel_sequence_counters_evicted_total counter
ambrel_sequence_counters_evicted_total 0
)");
}

// The version label holds the number from the wire, so IPFIX is "10". Loss goes to one of two
// families by unit: v9 to lost packets, IPFIX to lost records, where even a zero is printed
// because the exporter did send that version.
TEST(Prometheus, SeriesFollowTheVersionsAnExporterSent) {
  const std::string text = figures::RenderPrometheus({kNow, {V9IpfixRouter()}, {}}, {});
  for (
      const char* line : {
          R"(ambrel_exporter_datagrams_total{exporter="2001:db8::1",port="4739",domain="0",version="9"} 500)",
          R"(ambrel_exporter_datagrams_total{exporter="2001:db8::1",port="4739",domain="0",version="10"} 10)",
          R"(ambrel_exporter_lost_packets_total{exporter="2001:db8::1",port="4739",domain="0",version="9"} 2)",
          R"(ambrel_exporter_lost_records_total{exporter="2001:db8::1",port="4739",domain="0",version="10"} 0)",
          R"(ambrel_exporter_datagrams_without_records_total{exporter="2001:db8::1",port="4739",domain="0",version="10"} 10)",
          R"(ambrel_exporter_restarts_total{exporter="2001:db8::1",port="4739",domain="0",version="9"} 1)",
          R"(ambrel_exporter_clock_offset_seconds{exporter="2001:db8::1",port="4739",domain="0"} -2.5)",
      }) {
    // The added newline makes the value match to its end; without it "} 10" would also be found in
    // "} 100".
    EXPECT_NE(text.find(std::string(line) + "\n"), std::string::npos) << line;
  }
  // The opening brace after the last two names limits the search to samples, because HELP and TYPE
  // lines are printed even for a family that has none.
  for (const char* absent :
       {R"(version="5")",
        R"(lost_records_total{exporter="2001:db8::1",port="4739",domain="0",version="9"})",
        "ambrel_exporter_export_delay_seconds{", "ambrel_exporter_sampling_interval{"}) {
    EXPECT_EQ(text.find(absent), std::string::npos) << absent;
  }
}

TEST(Prometheus, EscapesLabelValues) {
  EXPECT_EQ(figures::EscapeLabelValue("plain 192.0.2.7"), "plain 192.0.2.7");
  // The input is a, backslash, b, quote, c, line feed, d. Each of the three special characters
  // becomes two, the line feed turning into a backslash and the letter n, so a label value cannot
  // end its quotes or its line early.
  EXPECT_EQ(figures::EscapeLabelValue("a\\b\"c\nd"), "a\\\\b\\\"c\\nd");
}

}  // namespace
