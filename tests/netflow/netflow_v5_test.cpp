/*
 * Checks how NetFlow v5 headers and records are read from raw bytes. A datagram of two zeroed
 * records is patched at one offset, and a single field is read back as text, from two neighbouring
 * addresses. The same datagram is then cut to each length from nothing to whole, to show that the
 * header reader and the decoder stop at what is complete.
 */
#include "netflow/v5/netflow_v5.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "netflow/export_header.h"
#include "netflow/flow_decoder.h"
#include "tests/support/record_collector.h"
#include "text/ip_to_str.h"

namespace netflow {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Datagram = std::span<const std::uint8_t>;

// A header of version 5 and count 2, and two records of zeros, with `patch` written at byte
// `offset`.
Bytes TwoRecordDatagram(std::size_t offset, const Bytes& patch) {
  // 24 + 2 * 48 = 120 bytes; a patch must end within them.
  Bytes bytes(RecordOffset(2), 0);
  // Version and count are two bytes each, high byte first, so the low bytes are at 1 and 3. The
  // patch is written afterwards and can replace them, as the first case does.
  bytes[1] = 5;
  bytes[3] = 2;
  std::copy(patch.begin(), patch.end(), bytes.begin() + static_cast<std::ptrdiff_t>(offset));
  return bytes;
}

// The header's first words and SysUptime, as the export-header reader finds them.
std::string Header(Datagram d) {
  // value() throws when a part is missing, so this needs a datagram with a whole header.
  const ExportHeaderRead read = ReadExportHeader(d);
  return std::to_string(read.words.value().version) + "," +
         std::to_string(read.words.value().count) + "," +
         std::to_string(read.header.value().uptime_ms.value());
}

FlowRecordFields Record(Datagram d, std::size_t i) {
  // Record i must lie wholly within d: neither subspan nor first checks that for the caller.
  return ReadFlowRecordFields(d.subspan(RecordOffset(i)).first<kRecordSize>());
}

TEST(NetflowV5Test, ReadsEachFieldFromItsBytes) {
  struct Case {
    const char* name;
    std::size_t offset;
    Bytes bytes;
    std::function<std::string(Datagram)> read;
    std::string expected;
  };
  // Offsets are 24 for the header plus the place in the record. Record 1 starts at 72, so its
  // First is at 72 + 24 = 96 and its dstport at 72 + 34 = 106. Bytes with the top bit set show
  // that values are unsigned: four times 0xFF is 4294967295, not -1. The last two cases share one
  // patch and read it from record 1 and then from record 0, which must not see it.
  const Case cases[] = {
      {"version 5, count 30", 0, {0x00, 0x05, 0x00, 0x1E}, Header, "5,30,0"},
      {"SysUptime", 4, {0x00, 0x00, 0x27, 0x10}, Header, "5,2,10000"},
      {"dOctets never negative",
       24 + 20,
       {0xFF, 0xFF, 0xFF, 0xFF},
       [](Datagram d) { return std::to_string(Record(d, 0).dOctets); },
       "4294967295"},
      {"srcport",
       24 + 32,
       {0xFF, 0xFF},
       [](Datagram d) { return std::to_string(Record(d, 0).srcport); },
       "65535"},
      {"srcaddr octet above 127",
       24,
       {0x0A, 0x00, 0x00, 0xC8},
       [](Datagram d) { return IPToStr(Record(d, 0).srcaddr); },
       "10.0.0.200"},
      {"dstaddr all ones",
       24 + 4,
       {0xFF, 0xFF, 0xFF, 0xFF},
       [](Datagram d) { return IPToStr(Record(d, 0).dstaddr); },
       "255.255.255.255"},
      {"dstaddr all zeros",
       24 + 4,
       {0x00, 0x00, 0x00, 0x00},
       [](Datagram d) { return IPToStr(Record(d, 0).dstaddr); },
       "0.0.0.0"},
      {"First of record 1 at bytes 96..99",
       96,
       {0x12, 0x34, 0x56, 0x78},
       [](Datagram d) { return std::to_string(Record(d, 1).First); },
       "305419896"},
      {"Last of record 1 at bytes 100..103",
       100,
       {0x00, 0x00, 0x01, 0x00},
       [](Datagram d) { return std::to_string(Record(d, 1).Last); },
       "256"},
      {"dstport of record 1 at bytes 106..107",
       106,
       {0x01, 0xBB},
       [](Datagram d) { return std::to_string(Record(d, 1).dstport); },
       "443"},
      {"record 0 keeps its own dstport",
       106,
       {0x01, 0xBB},
       [](Datagram d) { return std::to_string(Record(d, 0).dstport); },
       "0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes bytes = TwoRecordDatagram(c.offset, c.bytes);
    EXPECT_EQ(c.read(bytes), c.expected);
    // The same bytes at an odd address read the same.
    Bytes shifted(bytes.size() + 1);
    // Moved by one byte, one of the two copies is at an odd address, so a reader that relied on
    // alignment would show here.
    std::copy(bytes.begin(), bytes.end(), shifted.begin() + 1);
    EXPECT_EQ(c.read(Datagram(shifted).subspan(1)), c.expected);
  }
}

// The header reader and the decoder, the readers of every v5 datagram, read a field only when
// every byte of it is there.
TEST(NetflowV5Test, ReadsAFieldOnlyWhenEveryByteOfItIsThere) {
  const Bytes full = TwoRecordDatagram(0, {});
  for (std::size_t size = 0; size <= full.size(); ++size) {
    SCOPED_TRACE(size);
    // Exactly `size` bytes on the heap, so a read past them is caught by AddressSanitizer.
    auto heap = std::make_unique<std::uint8_t[]>(size);
    std::copy_n(full.begin(), size, heap.get());
    const Datagram datagram(heap.get(), size);
    const ExportHeaderRead read = ReadExportHeader(datagram);
    // Version and count need only the first 4 bytes, while the uptime comes with the whole header
    // of 24.
    EXPECT_EQ(read.words.has_value(), size >= 4);
    EXPECT_EQ(read.header.has_value(), size >= kHeaderSize);
    // Made anew for each size, so the record count belongs to this datagram alone.
    FlowDecoder decoder;
    test_support::RecordCollector records;
    decoder.Decode({}, datagram, 0, records);
    // The header promises two records throughout, but each is handed over only when complete: none
    // at 71 bytes, one from 24 + 48 = 72, two from 72 + 48 = 120.
    EXPECT_EQ(records.records.size(), size >= 120 ? 2u : size >= 72 ? 1u : 0u);
  }
}

// A size below the header must give 0 and not wrap around. For 8192, (8192 - 24) / 48 is 170 with
// 8 bytes left over.
TEST(NetflowV5Test, CountsOnlyCompleteRecords) {
  EXPECT_EQ(CompleteRecordCount(0), 0u);
  EXPECT_EQ(CompleteRecordCount(71), 0u);
  EXPECT_EQ(CompleteRecordCount(72), 1u);
  EXPECT_EQ(CompleteRecordCount(119), 1u);
  EXPECT_EQ(CompleteRecordCount(8192), 170u);
  EXPECT_EQ(RecordOffset(0), 24u);
  EXPECT_EQ(RecordOffset(1), 72u);
}

}  // namespace
}  // namespace netflow
