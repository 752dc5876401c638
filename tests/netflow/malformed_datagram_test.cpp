/*
 * Feeds the decoder datagrams that are broken and datagrams that only look odd, and checks that it
 * tells them apart. The fixture first teaches it three templates; each case then sends one
 * datagram and compares the malformed flag, the number of records handed over and the exporter's
 * figures. Both lists use the same fixture, and many of the well-formed cases are near twins of
 * malformed ones.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "netflow/flow_decoder.h"
#include "tests/support/exact_buffer.h"
#include "tests/support/flow_datagram.h"
#include "tests/support/record_collector.h"
#include "tools/netflow_v5_writer.h"

namespace netflow {
namespace {

using test_support::Be;
using test_support::Bytes;
using test_support::Cat;
using test_support::ExactBuffer;
using test_support::FlowDatagram;
using test_support::RecordCollector;

const ExporterAddress kExporter{.address = IpAddress::V4({192, 0, 2, 7}), .port = 2055};
constexpr std::int64_t kReceiveNs = 1'718'360'130'000'000'000;

struct Case {
  // Used as the suffix of the test name: unique within its list, with letters, digits and
  // underscores only.
  std::string name;
  Bytes datagram;
  std::size_t records = 0;  // handed over before the fault, and kept
};

// The count in the header is set apart from the records really written, so V5(3, 2) announces
// three and carries two.
Bytes V5(std::uint16_t count, std::size_t records) {
  nf5::Header header;
  header.count = count;
  const std::vector<nf5::FlowRecord> flows(records);
  return nf5::EncodeDatagram(header, flows);
}

// Each case after the templates below are known: v9 256 and IPFIX 256 (port, 2 bytes), IPFIX
// 257 (port, variable-length name).
std::vector<Case> MalformedCases() {
  // One whole record of template 256, port 80.
  const Bytes good = Be(80, 2);
  // 16 bytes of message header, 4 of set header and 2 of data make 22. A stated length of 23 is
  // thus one too many, 16 leaves the non-zero set outside the message, and a cut at 15 misses the
  // last header byte.
  const Bytes ipfix_good = FlowDatagram::Ipfix().Data(256, good).Build();
  // 24 bytes of header and one record of 48; cut at 23, even the header is incomplete.
  const Bytes v5_one = V5(1, 1);
  // The third argument of Set is the length written in the set header in place of the real one: 7
  // for a set of 6 bytes reaches one past the end. In 0x8007 the top bit announces a four-byte
  // enterprise number, which is absent. The variable-length cases state 9 bytes where one follows,
  // or end right after the 255 that announces a two-byte length. A fault keeps the records read
  // before it, and a refused template does not stop the good data set behind it.
  return {
      {"SetLengthBelowFour", FlowDatagram::V9().Set(256, {}, 3).Build()},
      {"SetLengthBeyondDatagram", FlowDatagram::V9().Data(256, good).Set(256, good, 7).Build(), 1},
      {"IpfixSetLengthBelowFour", FlowDatagram::Ipfix().Set(256, {}, 0).Build()},
      {"NonZeroBytesShorterThanASetHeader", Cat({FlowDatagram::V9().Build(), Bytes{0, 1}})},
      {"NonZeroBytesAfterZeroPadding",
       Cat({FlowDatagram::V9().Data(256, good).Build(), Bytes(8), Bytes{1}}), 1},
      {"BrokenSetBeforeAGoodOne",
       FlowDatagram::V9().Template(255, {{7, 2}}).Data(256, good).Build(), 1},
      {"V9TemplateWithNoFields", FlowDatagram::V9().Set(0, Cat({Be(300, 2), Be(0, 2)})).Build()},
      {"V9OptionsTemplateWithNoFields",
       FlowDatagram::V9().Set(1, Cat({Be(300, 2), Be(0, 2), Be(0, 2)})).Build()},
      {"MoreTemplateFieldsThanFit",
       FlowDatagram::V9().Set(0, Cat({Be(300, 2), Be(3, 2), Be(7, 2), Be(2, 2)})).Build()},
      {"EnterpriseNumberCutOff",
       FlowDatagram::Ipfix().Set(2, Cat({Be(300, 2), Be(1, 2), Be(0x8007, 2), Be(2, 2)})).Build()},
      {"OptionsScopeCountAboveFieldCount",
       FlowDatagram::Ipfix()
           .Set(3, Cat({Be(300, 2), Be(1, 2), Be(2, 2), Be(7, 2), Be(2, 2)}))
           .Build()},
      {"TemplateIdBelow256", FlowDatagram::V9().Template(255, {{7, 2}}).Build()},
      {"VariableLengthFieldBeyondItsSet",
       FlowDatagram::Ipfix().Data(256, good).Data(257, Cat({good, Be(9, 1), Bytes{'a'}})).Build(),
       1},
      {"LongVariableLengthCutOff",
       FlowDatagram::Ipfix().Data(257, Cat({good, Be(255, 1)})).Build()},
      {"IpfixLengthAboveDatagram", FlowDatagram::Ipfix().Data(256, good).MessageLength(23).Build()},
      {"IpfixLengthBelowDatagram", FlowDatagram::Ipfix().Data(256, good).MessageLength(16).Build()},
      {"IpfixHeaderCutShort", Bytes(ipfix_good.begin(), ipfix_good.begin() + 15)},
      {"V9HeaderCutShort", Cat({Be(9, 2), Bytes(17)})},
      {"V5HeaderCutShort", Bytes(v5_one.begin(), v5_one.begin() + 23)},
      {"V5CountBeyondItsRecords", V5(3, 2), 2},
      {"OneByte", Bytes{9}},
  };
}

// Datagrams that end in padding or hold sets the decoder skips are not malformed.
std::vector<Case> WellFormedCases() {
  // What remains after the last record or template is padding when it is too short for another: 1
  // byte against a record of 2, or 2 bytes against the 3 that the smallest record of template 257
  // needs. A rest of nothing but zeros is padding too, although its first four bytes read as a set
  // of length 0, which is a fault in a set with a real id. Set id 100 is skipped by its length,
  // and the data set behind it is still read.
  return {
      {"DataSetPaddedToFourBytes", FlowDatagram::V9().Data(256, Cat({Be(80, 2), Bytes(1)})).Build(),
       1},
      {"TemplateSetPadded", FlowDatagram::V9()
                                .Set(0, Cat({Be(300, 2), Be(1, 2), Be(7, 2), Be(2, 2), Bytes(3)}))
                                .Build()},
      {"OptionsTemplateSetPadded", FlowDatagram::V9()
                                       .Set(1, Cat({Be(301, 2), Be(4, 2), Be(4, 2), Be(1, 2),
                                                    Be(4, 2), Be(34, 2), Be(4, 2), Bytes(2)}))
                                       .Build()},
      {"VariableLengthSetPadded",
       FlowDatagram::Ipfix().Data(257, Cat({Be(80, 2), Be(1, 1), Bytes{'a'}, Bytes(2)})).Build(),
       1},
      {"ReservedSetSkipped", FlowDatagram::Ipfix().Set(100, Bytes(5)).Data(256, Be(80, 2)).Build(),
       1},
      {"TemplateFieldOfLengthZero", FlowDatagram::Ipfix().Template(300, {{7, 0}}).Build()},
      {"OptionsScopeCountZero",
       FlowDatagram::Ipfix()
           .Set(3, Cat({Be(300, 2), Be(1, 2), Be(0, 2), Be(7, 2), Be(2, 2)}))
           .Build()},
      {"ZerosShorterThanASetHeader", Cat({FlowDatagram::V9().Build(), Bytes{0, 0}})},
      {"V9PaddedWithZeros", Cat({FlowDatagram::V9().Data(256, Be(80, 2)).Build(), Bytes(64)}), 1},
      {"IpfixPaddedWithZerosPastItsLength",
       Cat({FlowDatagram::Ipfix().Data(256, Be(80, 2)).Build(), Bytes(64)}), 1},
      {"IpfixPaddedWithZerosWithinItsLength",
       FlowDatagram::Ipfix().Data(256, Be(80, 2)).Set(0, Bytes(60), 0).Build(), 1},
      {"V5CountZero", V5(0, 0)},
      {"V9WithoutSets", FlowDatagram::V9().Build()},
  };
}

class MalformedDatagramTest : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    // Runs before each case. v9 and IPFIX keep their templates apart, so id 256 counts twice and
    // the total is three.
    Feed(FlowDatagram::V9().Template(256, {{7, 2}}).Build());
    Feed(
        FlowDatagram::Ipfix().Template(256, {{7, 2}}).Template(257, {{7, 2}, {82, 65535}}).Build());
  }
  DatagramSummary Feed(const Bytes& datagram) {
    return decoder_.Decode(kExporter, ExactBuffer(datagram).span(), kReceiveNs, sink_);
  }

  FlowDecoder decoder_;
  RecordCollector sink_;
};

// Exactly one malformed datagram also shows that the setup datagrams were accepted. Three
// templates show that a broken definition was not stored and that the fault did not drop those
// already known.
TEST_P(MalformedDatagramTest, IsCountedAndKeepsWhatCameBefore) {
  const DatagramSummary summary = Feed(GetParam().datagram);
  EXPECT_TRUE(summary.malformed);
  EXPECT_EQ(sink_.records.size(), GetParam().records);
  EXPECT_EQ(decoder_.FiguresOf(kExporter).malformed_datagrams, 1u);
  EXPECT_EQ(decoder_.FiguresOf(kExporter).templates_known, 3u);
}

INSTANTIATE_TEST_SUITE_P(Cases, MalformedDatagramTest, ::testing::ValuesIn(MalformedCases()),
                         [](const auto& param_info) { return param_info.param.name; });

// Adds nothing; a suite name of its own keeps the second list from running through the malformed
// test.
class WellFormedDatagramTest : public MalformedDatagramTest {};

// The number of templates is not compared here, since some of these datagrams define a new one.
TEST_P(WellFormedDatagramTest, IsNotCountedAsMalformed) {
  const DatagramSummary summary = Feed(GetParam().datagram);
  EXPECT_FALSE(summary.malformed);
  EXPECT_EQ(sink_.records.size(), GetParam().records);
  EXPECT_EQ(decoder_.FiguresOf(kExporter).malformed_datagrams, 0u);
}

INSTANTIATE_TEST_SUITE_P(Cases, WellFormedDatagramTest, ::testing::ValuesIn(WellFormedCases()),
                         [](const auto& param_info) { return param_info.param.name; });

}  // namespace
}  // namespace netflow
