/*
 * Checks what ReadExportHeader makes of v5, v9, IPFIX and sFlow datagrams: the fields of
 * well-formed ones, the reason given for malformed ones, and the two leading words that are
 * reported either way. Well-formed datagrams go through WellFormedHeader, which fails the test on
 * a malformation, while malformed ones are rows of a parameterised suite. The last test covers the
 * split of the v5 sampling field on its own.
 */
#include "netflow/export_header.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/export_datagrams.h"
#include "tools/netflow_v5_writer.h"

namespace {

using netflow::Malformation;
using test_support::EncodeIpfix;
using test_support::EncodeV9;

// The header of a datagram the test wrote well-formed; a malformation fails the test.
netflow::ExportHeader WellFormedHeader(const std::vector<std::uint8_t>& datagram) {
  const netflow::ExportHeaderRead read = netflow::ReadExportHeader(datagram);
  EXPECT_EQ(read.malformation, std::nullopt);
  // With no header present a default one is returned, so the caller's checks fail plainly instead
  // of reading an empty optional.
  return read.header.value_or(netflow::ExportHeader{});
}

// States a count apart from the number of records written, so that the two can disagree.
std::vector<std::uint8_t> V5WithCount(std::uint16_t count, std::size_t records) {
  return nf5::EncodeDatagram({.count = count}, std::vector<nf5::FlowRecord>(records));
}

// The resize can also grow the datagram: taking the 72 bytes of a one-record v5 datagram to 73
// appends a zero byte, which makes the trailing-byte case.
std::vector<std::uint8_t> Truncated(std::vector<std::uint8_t> bytes, std::size_t size) {
  bytes.resize(size);
  return bytes;
}

// Bytes after the stated length that are not zero padding.
std::vector<std::uint8_t> WithLastByte(std::vector<std::uint8_t> bytes) {
  // Needs at least one byte, since back() on an empty vector is undefined.
  bytes.back() = 1;
  return bytes;
}

// The name becomes part of the GoogleTest test name, so it must be unique and hold only letters,
// digits and underscores.
struct MalformedCase {
  std::string name;
  std::vector<std::uint8_t> datagram;
  Malformation expected;
};

class MalformedHeader : public testing::TestWithParam<MalformedCase> {};

TEST_P(MalformedHeader, IsRecognisedWithItsReason) {
  // A heap block of exactly the datagram's size: AddressSanitizer sees any read past it.
  const auto& bytes = GetParam().datagram;
  std::vector<std::uint8_t> exact(bytes.begin(), bytes.end());
  exact.shrink_to_fit();
  const netflow::ExportHeaderRead read = netflow::ReadExportHeader(exact);
  EXPECT_EQ(read.malformation, GetParam().expected);
  // WellFormed() gives null whenever a malformation is set, so callers can test the pointer alone.
  EXPECT_EQ(read.WellFormed(), nullptr);
}

// The cut headers are one byte short of the full 24 (v5), 20 (v9) and 16 (IPFIX) bytes. The 48
// zero bytes start with a zero word as sFlow does, but lack the 5 that must follow. A v5 datagram
// may not carry even a zero byte too many, whereas IPFIX allows zero padding, so its overlong case
// needs a last byte that is not zero.
INSTANTIATE_TEST_SUITE_P(
    Cases, MalformedHeader,
    testing::Values(
        MalformedCase{"empty", {}, Malformation::kTooShort},
        MalformedCase{"one_byte", {0}, Malformation::kTooShort},
        MalformedCase{"v5_header_cut", Truncated(V5WithCount(0, 0), 23), Malformation::kTooShort},
        MalformedCase{"v9_header_cut", Truncated(EncodeV9({}), 19), Malformation::kTooShort},
        MalformedCase{"ipfix_header_cut", Truncated(EncodeIpfix({}), 15), Malformation::kTooShort},
        MalformedCase{"version_7", {0, 7, 0, 0}, Malformation::kUnknownVersion},
        MalformedCase{"version_0", std::vector<std::uint8_t>(48), Malformation::kUnknownVersion},
        MalformedCase{"v5_count_over_records", V5WithCount(2, 1), Malformation::kLengthMismatch},
        MalformedCase{"v5_count_under_records", V5WithCount(1, 2), Malformation::kLengthMismatch},
        MalformedCase{"v5_trailing_byte", Truncated(V5WithCount(1, 1), 24 + 48 + 1),
                      Malformation::kLengthMismatch},
        MalformedCase{"ipfix_length_over_datagram", EncodeIpfix({.length = 100}, 24),
                      Malformation::kLengthMismatch},
        MalformedCase{"ipfix_length_under_datagram", WithLastByte(EncodeIpfix({.length = 16}, 24)),
                      Malformation::kLengthMismatch}),
    [](const auto& test_info) { return test_info.param.name; });

TEST(ExportHeader, ReadsV5Fields) {
  nf5::FlowRecord newest;
  newest.Last = 9500;
  nf5::FlowRecord older;
  older.Last = 8000;
  const std::vector<nf5::FlowRecord> records = {older, newest, older};
  const auto bytes = nf5::EncodeDatagram({.SysUptime = 10'000,
                                          .unix_secs = 1'700'000'000,
                                          .unix_nsecs = 250'000'000,
                                          .flow_sequence = 4242,
                                          .engine_type = 1,
                                          .engine_id = 2,
                                          .sampling_interval = 0x8064},
                                         records);
  const auto header = WellFormedHeader(bytes);
  EXPECT_EQ(header.version, netflow::ExportVersion::kV5);
  // No count was given to the writer, so the header states the number of records passed: three.
  EXPECT_EQ(header.header_records, 3u);
  EXPECT_EQ(header.sequence, 4242u);
  // The engine type is the high byte and the engine ID the low one: 1 and 2 give 0x0102.
  EXPECT_EQ(header.stream_id, 0x0102u);
  EXPECT_EQ(header.uptime_ms, 10'000u);
  // Seconds and nanoseconds are joined: 1'700'000'000 s and 250'000'000 ns make one count of
  // nanoseconds since 1970.
  EXPECT_EQ(header.export_time_ns, 1'700'000'000'250'000'000);
  // The sampling field is kept raw here; DecodeV5Sampling splits it.
  EXPECT_EQ(header.v5_sampling, 0x8064);
}

// What the packet line shows: the first two 16-bit words of any datagram that holds them,
// whatever its version and however it is formed.
TEST(ExportHeader, HeaderWordsAreTheFirstTwoWordsOfAnyDatagram) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> datagram;
    std::optional<netflow::HeaderWords> words;
  };
  // Words are big-endian: 'G' 'E' is 0x4745 = 18245 and 'T' ' ' is 0x5420 = 21536. sFlow's version
  // is a 32-bit 5, so its two words read 0 and 5.
  const std::vector<Case> cases = {
      {"empty", {}, std::nullopt},
      {"3 bytes", {0x00, 0x05, 0x00}, std::nullopt},
      {"4 bytes", {0x00, 0x09, 0x00, 0x02}, netflow::HeaderWords{9, 2}},
      {"all ones", {0xFF, 0xFF, 0xFF, 0xFF, 0x01}, netflow::HeaderWords{65535, 65535}},
      {"not netflow", {'G', 'E', 'T', ' '}, netflow::HeaderWords{18245, 21536}},
      {"v5 count over its records", V5WithCount(3, 1), netflow::HeaderWords{5, 3}},
      {"ipfix length", EncodeIpfix({.length = 100}, 8), netflow::HeaderWords{10, 100}},
      {"sflow", {0, 0, 0, 5, 0, 0, 0, 1}, netflow::HeaderWords{0, 5}},
  };
  for (const Case& c : cases) {
    // Only the words are looked at, as several of these datagrams are malformed and would fail
    // WellFormedHeader.
    const auto words = netflow::ReadExportHeader(c.datagram).words;
    ASSERT_EQ(words.has_value(), c.words.has_value()) << c.name;
    if (words) {
      EXPECT_EQ(words->version, c.words->version) << c.name;
      EXPECT_EQ(words->count, c.words->count) << c.name;
    }
  }
}

TEST(ExportHeader, IpfixPaddedWithZerosToAFixedSizeIsWellFormed) {
  // The encoded bytes are a temporary that is gone after this statement, so the header must hold
  // its own values rather than point into the datagram.
  const netflow::ExportHeaderRead read =
      netflow::ReadExportHeader(EncodeIpfix({.sequence = 7, .length = 20}, 68));
  ASSERT_NE(read.WellFormed(), nullptr);
  EXPECT_EQ(read.header->sequence, 7u);
  // The message's size is the stated 20 bytes, not the 68 received; the other 48 are padding.
  EXPECT_EQ(read.header->message_bytes, 20u);
}

TEST(ExportHeader, V5NanosecondsOfASecondOrMoreAreIgnored) {
  const auto bytes = nf5::EncodeDatagram({.unix_secs = 100, .unix_nsecs = 1'000'000'000}, {});
  const auto header = WellFormedHeader(bytes);
  // A nanosecond part of 1'000'000'000 is dropped, not carried over: the time stays at 100 s
  // instead of becoming 101 s.
  EXPECT_EQ(header.export_time_ns, 100'000'000'000);
}

TEST(ExportHeader, ReadsV9AndIpfixFields) {
  const auto v9 = WellFormedHeader(EncodeV9(
      {.count = 7, .uptime_ms = 123, .unix_secs = 1000, .sequence = 99, .source_id = 0x01020304},
      60));
  EXPECT_EQ(v9.version, netflow::ExportVersion::kV9);
  EXPECT_EQ(v9.header_records, 7u);
  EXPECT_EQ(v9.uptime_ms, 123u);
  EXPECT_EQ(v9.export_time_ns, 1000'000'000'000);
  EXPECT_EQ(v9.sequence, 99u);
  EXPECT_EQ(v9.stream_id, 0x01020304u);

  const auto ipfix =
      WellFormedHeader(EncodeIpfix({.export_time = 2000, .sequence = 5000, .domain = 77}, 100));
  EXPECT_EQ(ipfix.version, netflow::ExportVersion::kIpfix);
  // An IPFIX header has neither a record count nor an uptime, so the count reads 0 and the uptime
  // stays unset.
  EXPECT_EQ(ipfix.header_records, 0u);
  EXPECT_FALSE(ipfix.uptime_ms);
  EXPECT_EQ(ipfix.export_time_ns, 2000'000'000'000);
  EXPECT_EQ(ipfix.sequence, 5000u);
  EXPECT_EQ(ipfix.stream_id, 77u);
}

TEST(ExportHeader, ReadsSflowFieldsWithAnAgentOfEitherFamily) {
  for (const std::uint32_t agent_type : {1u, 2u}) {
    // The agent's address takes 4 bytes for type 1 (IPv4) and 16 for type 2 (IPv6), which moves
    // each later field; the whole header is 28 or 40 bytes.
    const std::size_t address = agent_type == 1 ? 4 : 16;
    std::vector<std::uint8_t> datagram = {0, 0, 0, 5,
                                          0, 0, 0, static_cast<std::uint8_t>(agent_type)};
    datagram.resize(8 + address);
    // sub-agent 7, sequence 41, uptime 123456 ms, 3 samples
    for (const std::uint32_t word : {7u, 41u, 123'456u, 3u}) {
      // Writes the word in network byte order, highest byte first.
      for (const int shift : {24, 16, 8, 0}) {
        datagram.push_back(static_cast<std::uint8_t>(word >> shift));
      }
    }
    const auto header = WellFormedHeader(datagram);
    EXPECT_EQ(header.version, netflow::ExportVersion::kSflow5);
    EXPECT_EQ(header.stream_id, 7u);
    EXPECT_EQ(header.sequence, 41u);
    EXPECT_EQ(header.uptime_ms, 123'456u);
    EXPECT_EQ(header.header_records, 3u);
    EXPECT_TRUE(netflow::CountsDatagrams(header.version));
    // The datagram was exactly one header long, so a single byte less must make it too short.
    datagram.pop_back();
    EXPECT_EQ(netflow::ReadExportHeader(datagram).malformation, Malformation::kTooShort);
  }
}

TEST(ExportHeader, DecodesV5SamplingAsTwoAndFourteenBits) {
  struct Case {
    std::uint16_t field;
    netflow::V5Sampling expected;
  };
  // The top two bits are the mode and the low fourteen the interval: 0x83E8 is binary 10, so mode
  // 2, with 0x03E8 = 1000 below it. The last two cases fill the interval, without and with the
  // mode bits, to show that neither part spills into the other.
  for (const Case& c : {Case{0x0000, {0, 0}}, Case{0x4064, {1, 100}}, Case{0x83E8, {2, 1000}},
                        Case{0x3FFF, {0, 16383}}, Case{0xFFFF, {3, 16383}}}) {
    EXPECT_EQ(netflow::DecodeV5Sampling(c.field), c.expected) << std::hex << c.field;
  }
}

}  // namespace
