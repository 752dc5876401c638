/*
 * Builds a fixed, interleaved list of export datagrams from four senders: one NetFlow v5, one v9
 * and two IPFIX sessions sharing an observation domain. The v5 ones come from the nf5 encoder; v9
 * and IPFIX ones come from FlowDatagram, and their sequence number is then written over the
 * finished bytes. The caller's timestamps go into the headers, while uptimes and flow contents are
 * constants, so equal arguments give equal datagrams.
 */
#include "tests/support/mixed_exporters.h"

#include "tests/support/flow_datagram.h"
#include "tools/netflow_v5_writer.h"

namespace test_support {
namespace {

constexpr std::uint16_t kTemplateId = 256;
// The v9 header holds version and count (2 bytes each), uptime and seconds (4 each) before the
// sequence: 2 + 2 + 4 + 4 = 12. IPFIX has version, length and export time: 2 + 2 + 4 = 8.
constexpr std::size_t kV9SequenceOffset = 12;
constexpr std::size_t kIpfixSequenceOffset = 8;

// IPv4 source and destination, octets, packets, protocol: 17 bytes a record.
const std::vector<FieldDef> kFields = {{8, 4}, {12, 4}, {1, 4}, {2, 4}, {4, 1}};

Bytes Records(std::size_t count) {
  Bytes records;
  for (std::size_t i = 0; i < count; ++i) {
    // Record i comes from 10.0.0.(i + 1) with 1000 + i octets. Numbering restarts in each call, so
    // a sender's datagrams repeat the same sources.
    const Bytes record = Cat({Bytes{10, 0, 0, static_cast<std::uint8_t>(i + 1)},
                              Bytes{10, 0, 1, 200}, Be(1000 + i, 4), Be(2, 4), Bytes{6}});
    records.insert(records.end(), record.begin(), record.end());
  }
  return records;
}

// Overwrites four bytes in place; the datagram must reach at least offset + 4.
void PutSequence(Bytes& datagram, std::size_t offset, std::uint32_t sequence) {
  const Bytes value = Be(sequence, 4);
  std::copy(value.begin(), value.end(), datagram.begin() + static_cast<std::ptrdiff_t>(offset));
}

Bytes V5(std::uint32_t sequence, std::size_t records, std::uint32_t secs, std::uint32_t nanos) {
  nf5::Header header;
  header.SysUptime = 100'000;
  header.unix_secs = secs;
  header.unix_nsecs = nanos;
  header.flow_sequence = sequence;
  std::vector<nf5::FlowRecord> flows(records);
  for (nf5::FlowRecord& flow : flows) {
    flow.dPkts = 1;
    flow.dOctets = 100;
    flow.First = 90'000;
    flow.Last = 95'000;
  }
  return nf5::EncodeDatagram(header, flows);
}

// v9 counts export packets: the template travels in the first one only.
Bytes V9(std::uint32_t sequence, std::size_t records, std::uint32_t secs) {
  FlowDatagram datagram = FlowDatagram::V9(kMixedV9SourceId, 100'000, secs);
  if (sequence == 0) {
    datagram.Template(kTemplateId, kFields);
  }
  Bytes bytes = datagram.Data(kTemplateId, Records(records)).Build();
  PutSequence(bytes, kV9SequenceOffset, sequence);
  return bytes;
}

// IPFIX counts data records; each session defines the template in every message, as it may.
Bytes Ipfix(std::uint32_t sequence, std::size_t records, std::uint32_t secs) {
  Bytes bytes = FlowDatagram::Ipfix(kMixedIpfixDomain, secs)
                    .Template(kTemplateId, kFields)
                    .Data(kTemplateId, Records(records))
                    .Build();
  PutSequence(bytes, kIpfixSequenceOffset, sequence);
  return bytes;
}

}  // namespace

std::vector<MixedDatagram> MixedExportDatagrams(std::uint32_t unix_secs, std::uint32_t nanos) {
  const std::uint32_t s = unix_secs;
  // Each sequence follows from that sender's earlier rows: v5 counts flows (0, 5, 10), v9 counts
  // packets (0, 1, 2), IPFIX A counts records (0, 2, 2 + 3 = 5) and B likewise (0, 4, 5). Changing
  // a record count means changing the sender's later sequences and the totals in the header.
  return {
      {kMixedV5, V5(0, 5, s, nanos)},  {kMixedV9, V9(0, 2, s)},
      {kMixedIpfixA, Ipfix(0, 2, s)},  {kMixedIpfixB, Ipfix(0, 4, s)},
      {kMixedV5, V5(5, 5, s, nanos)},  {kMixedIpfixA, Ipfix(2, 3, s)},
      {kMixedV9, V9(1, 3, s)},         {kMixedIpfixB, Ipfix(4, 1, s)},
      {kMixedIpfixB, Ipfix(5, 2, s)},  {kMixedIpfixA, Ipfix(5, 4, s)},
      {kMixedV5, V5(10, 5, s, nanos)}, {kMixedV9, V9(2, 3, s)},
  };
}

}  // namespace test_support
