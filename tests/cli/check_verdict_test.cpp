// The monitoring check's verdict and its one line, from fixed figures.

#include "cli/check/check_verdict.h"

#include <gtest/gtest.h>

#include <limits>
#include <string_view>
#include <vector>

#include "cli/check/check_loss.h"
#include "netflow/export_header.h"
#include "tests/support/endpoint.h"
#include "tests/support/export_datagrams.h"
#include "tools/netflow_v5_writer.h"

namespace cli {
namespace {

// Checks three steps of the monitoring check without a socket or a clock. Hand-built figures and
// options go into JudgeCheck, whose status and complete output line are compared with literals, so
// a change in wording or number format fails here. Encoded datagrams go through the header reader
// into CheckLoss, which turns sequence gaps into a loss count and a percentage.
// DatagramsThatSettle is asked how many datagrams are enough for a set of options.
CheckOptions Options(std::optional<double> min_rate = std::nullopt,
                     std::optional<std::string> from = std::nullopt,
                     std::optional<double> max_loss = std::nullopt) {
  CheckOptions options;
  options.port = 2055;
  options.min_rate = min_rate;
  options.from = std::move(from);
  options.max_loss_percent = max_loss;
  return options;
}

// An empty dropped means the drops are unknown, which differs from 0: the line then says "drops
// not counted" and leaves out the dropped= figure.
CheckFigures Arrived(std::uint64_t datagrams, double seconds,
                     std::optional<std::uint64_t> dropped) {
  CheckFigures figures;
  figures.datagrams = datagrams;
  figures.senders = {"127.0.0.1"};
  figures.versions = {5};
  figures.seconds = seconds;
  figures.dropped = dropped;
  return figures;
}

TEST(JudgeCheck, StatusAndLineForEachRule) {
  // Five senders, so the line names the first three and sums up the rest as "2 more". Version 10
  // is printed as IPFIX.
  CheckFigures many_senders = Arrived(9, 1, 0);
  many_senders.senders = {"10.0.0.1", "10.0.0.2", "10.0.0.3", "10.0.0.4", "10.0.0.5"};
  many_senders.versions = {5, 9, 10};
  CheckFigures sflow = Arrived(2, 1, 0);
  sflow.versions = {9};
  sflow.sflow = true;
  // The loss is judged by the percentage, not by the 9 lost: 2.5 warns against a maximum of 1.0
  // but passes against 2.5, since only a loss above the limit counts.
  CheckFigures lossy = Arrived(12, 1, 0);
  lossy.lost = 9;
  lossy.loss_percent = 2.5;
  // The datagrams field stays 0, so four datagrams from other senders neither prevent the critical
  // status nor raise the rate.
  CheckFigures others_only;
  others_only.other_datagrams = 4;
  others_only.other_senders = {"10.0.0.9"};
  others_only.seconds = 2;
  struct Case {
    const char* name;
    CheckFigures figures;
    CheckOptions options;
    CheckStatus status;
    std::string line;
  };
  // The rate is datagrams divided by seconds: 1 in 0.5 s gives 2.00, and 3 in 10 s gives 0.30,
  // below a minimum of 1.00. A rate equal to the minimum passes.
  const Case cases[] = {
      {"ok", Arrived(12, 1, 0), Options(), CheckStatus::kOk,
       "AMBREL OK - 12 datagrams from 127.0.0.1 (v5) in 1.0 s, 0 dropped | datagrams=12 "
       "rate=12.00 dropped=0"},
      {"one datagram, drops unknown", Arrived(1, 0.5, std::nullopt), Options(), CheckStatus::kOk,
       "AMBREL OK - 1 datagram from 127.0.0.1 (v5) in 0.5 s, drops not counted | datagrams=1 "
       "rate=2.00"},
      {"drops warn", Arrived(12, 1, 3), Options(), CheckStatus::kWarning,
       "AMBREL WARNING - 12 datagrams from 127.0.0.1 (v5) in 1.0 s, 3 dropped | datagrams=12 "
       "rate=12.00 dropped=3"},
      {"rate below minimum warns", Arrived(3, 10, 0), Options(1.0), CheckStatus::kWarning,
       "AMBREL WARNING - 3 datagrams from 127.0.0.1 (v5) in 10.0 s, 0 dropped, 0.30/s is below "
       "the minimum of 1.00/s | datagrams=3 rate=0.30 dropped=0"},
      {"rate at minimum is ok", Arrived(10, 10, 0), Options(1.0), CheckStatus::kOk,
       "AMBREL OK - 10 datagrams from 127.0.0.1 (v5) in 10.0 s, 0 dropped | datagrams=10 "
       "rate=1.00 dropped=0"},
      {"many senders and versions", many_senders, Options(), CheckStatus::kOk,
       "AMBREL OK - 9 datagrams from 10.0.0.1, 10.0.0.2, 10.0.0.3 and 2 more (v5, v9, IPFIX) in "
       "1.0 s, 0 dropped | datagrams=9 rate=9.00 dropped=0"},
      {"sFlow named", sflow, Options(), CheckStatus::kOk,
       "AMBREL OK - 2 datagrams from 127.0.0.1 (v9, sFlow v5) in 1.0 s, 0 dropped | datagrams=2 "
       "rate=2.00 dropped=0"},
      {"loss above the maximum warns", lossy, Options(std::nullopt, std::nullopt, 1.0),
       CheckStatus::kWarning,
       "AMBREL WARNING - 12 datagrams from 127.0.0.1 (v5) in 1.0 s, 0 dropped, 2.50% lost by "
       "sequence numbers is above the maximum of 1.00% | datagrams=12 rate=12.00 dropped=0 "
       "loss=2.50%"},
      {"loss at the maximum is ok", lossy, Options(std::nullopt, std::nullopt, 2.5),
       CheckStatus::kOk,
       "AMBREL OK - 12 datagrams from 127.0.0.1 (v5) in 1.0 s, 0 dropped | datagrams=12 "
       "rate=12.00 dropped=0 loss=2.50%"},
      {"nothing is critical", Arrived(0, 10, std::nullopt), Options(), CheckStatus::kCritical,
       "AMBREL CRITICAL - no datagrams on 0.0.0.0:2055 in 10.0 s | datagrams=0 rate=0.00"},
      {"only other senders is critical", others_only, Options(std::nullopt, "192.0.2.1"),
       CheckStatus::kCritical,
       "AMBREL CRITICAL - no datagrams from 192.0.2.1 on 0.0.0.0:2055 in 2.0 s (4 datagrams "
       "from other senders: 10.0.0.9) | datagrams=0 rate=0.00"},
  };
  for (const Case& c : cases) {
    const CheckVerdict verdict = JudgeCheck(c.figures, c.options);
    EXPECT_EQ(verdict.status, c.status) << c.name;
    EXPECT_EQ(verdict.line, c.line) << c.name;
  }
  EXPECT_EQ(UnknownCheck("no socket").line, "AMBREL UNKNOWN - no socket");
  EXPECT_EQ(UnknownCheck("no socket").status, CheckStatus::kUnknown);
}

// v9 counts datagrams, v5 records, each stream of each sender apart; IPFIX is not judged.
TEST(CheckLoss, FromSequenceNumbersOfEveryStream) {
  CheckLoss loss;
  const auto add = [&loss](std::string_view sender, const std::vector<std::uint8_t>& datagram) {
    loss.Add(test_support::Endpoint(sender), netflow::ReadExportHeader(datagram));
  };
  // The five datagrams span the numbers 1 to 6, so one is lost; the late 4 must not stay counted
  // as missing.
  for (const std::uint32_t sequence : {1u, 2u, 5u, 4u, 6u}) {  // 3 is missing, 4 comes late
    add("192.0.2.7", test_support::EncodeV9({.count = 1, .sequence = sequence}, 20));
  }
  // The first number from a new sender only sets its starting point, so 900 adds no loss.
  add("192.0.2.8", test_support::EncodeV9({.count = 1, .sequence = 900}, 20));
  // With 2 records each, 0 is followed by 2 as expected; after 2 the next should be 4, so 30
  // leaves a gap of 26.
  for (const std::uint32_t sequence : {0u, 2u, 30u}) {  // 2 records each: 26 missing
    add("192.0.2.7",
        nf5::EncodeDatagram({.flow_sequence = sequence}, std::vector<nf5::FlowRecord>(2)));
  }
  add("192.0.2.7", test_support::EncodeIpfix({.sequence = 500}, 20));
  // One v9 datagram and 26 v5 records make 27. The percentage divides by what arrived plus what
  // was lost: 6 v9 datagrams, 6 v5 records and 27 lost, about 69.2. The IPFIX datagram is in
  // neither sum.
  EXPECT_EQ(loss.lost(), 27u);
  EXPECT_DOUBLE_EQ(loss.Percent(), 100.0 * 27 / (6 + 6 + 27));
}

TEST(DatagramsThatSettle, FirstDatagramOrEnoughForTheRate) {
  // Without a minimum rate, or with one of 0, a single datagram is enough.
  EXPECT_EQ(DatagramsThatSettle(Options()), 1u);
  EXPECT_EQ(DatagramsThatSettle(Options(0.0)), 1u);
  EXPECT_EQ(DatagramsThatSettle(Options(2.5)), 25u);  // over the default 10 s
  EXPECT_EQ(DatagramsThatSettle(Options(2.5, std::nullopt, 1.0)),
            std::numeric_limits<std::uint64_t>::max());  // loss needs the whole wait
  // 0.01/s over 10 s asks for only 0.1 datagrams, but the answer does not go below 1.
  EXPECT_EQ(DatagramsThatSettle(Options(0.01)), 1u);
}

}  // namespace
}  // namespace cli
