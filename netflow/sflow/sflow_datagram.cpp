#include "netflow/sflow/sflow_datagram.h"

#include <algorithm>

#include "netflow/model/malformed_datagram.h"
#include "netflow/sflow/sampled_packet.h"
#include "netflow/wire/padding.h"
#include "netflow/wire/wire_load.h"

namespace netflow {
namespace {

constexpr std::uint32_t kVersion5 = 5;
constexpr std::uint32_t kAgentIpv4 = 1;
constexpr std::uint32_t kAgentIpv6 = 2;
// Sample and record formats of enterprise 0, as the 32-bit data format field holds them.
constexpr std::uint32_t kFlowSample = 1;
constexpr std::uint32_t kCounterSample = 2;
constexpr std::uint32_t kFlowSampleExpanded = 3;
constexpr std::uint32_t kCounterSampleExpanded = 4;
constexpr std::uint32_t kRawPacketHeader = 1;

// XDR fields one after another within `bytes`; a field past its end is a malformed datagram.
class XdrReader {
 public:
  explicit XdrReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  std::uint32_t Word() { return LoadBig32(Take(4), 0); }
  std::span<const std::uint8_t> Take(std::size_t size) {
    if (bytes_.size() - offset_ < size) {
      throw MalformedDatagram("sFlow field past its end");
    }
    const auto taken = bytes_.subspan(offset_, size);
    offset_ += size;
    return taken;
  }
  // An opaque field: its length, then its bytes padded to a multiple of four.
  std::span<const std::uint8_t> Opaque() {
    const auto bytes = Take(Word());
    Take(std::min<std::size_t>((4 - bytes.size() % 4) % 4, Rest().size()));
    return bytes;
  }
  // A format and length, then that many bytes: the format, with the bytes in `body`.
  std::uint32_t Tagged(std::span<const std::uint8_t>& body) {
    const std::uint32_t format = Word();
    body = Take(Word());
    return format;
  }
  std::span<const std::uint8_t> Rest() const { return bytes_.subspan(offset_); }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t offset_ = 0;
};

IpAddress ReadAgent(XdrReader& reader) {
  const std::uint32_t type = reader.Word();
  if (type != kAgentIpv4 && type != kAgentIpv6) {
    throw MalformedDatagram("sFlow agent address type");
  }
  const auto bytes = reader.Take(type == kAgentIpv6 ? 16 : 4);
  IpAddress address;
  address.is_ipv6 = type == kAgentIpv6;
  std::copy(bytes.begin(), bytes.end(), address.bytes.begin());
  return address;
}

void ReadFlowRecords(XdrReader& reader, SflowFlowSample& sample) {
  const std::uint32_t records = reader.Word();
  for (std::uint32_t i = 0; i < records; ++i) {
    std::span<const std::uint8_t> body;
    if (reader.Tagged(body) != kRawPacketHeader || sample.packet) {
      continue;
    }
    XdrReader record(body);
    const std::uint32_t header_protocol = record.Word();
    SampledPacket packet;
    packet.frame_length = record.Word();
    record.Word();  // bytes stripped from the frame
    ReadSampledHeader(header_protocol, record.Opaque(), packet);
    sample.packet = packet;
  }
}

SflowFlowSample ReadFlowSample(std::span<const std::uint8_t> body, bool expanded) {
  XdrReader reader(body);
  SflowFlowSample sample;
  sample.sequence = reader.Word();
  reader.Word();  // source id type and index, expanded: the type alone
  if (expanded) {
    reader.Word();  // source id index
  }
  sample.sampling_rate = reader.Word();
  sample.sample_pool = reader.Word();
  sample.drops = reader.Word();
  if (expanded) {  // format and value of each interface
    reader.Word();
    sample.input = reader.Word();
    reader.Word();
    sample.output = reader.Word();
  } else {  // 2 bits of format, 30 of value
    sample.input = reader.Word() & 0x3FFFFFFF;
    sample.output = reader.Word() & 0x3FFFFFFF;
  }
  ReadFlowRecords(reader, sample);
  return sample;
}

}  // namespace

bool LooksLikeSflowV5(std::span<const std::uint8_t> datagram) {
  if (datagram.size() < 8 || LoadBig32(datagram, 0) != kVersion5) {
    return false;
  }
  const std::uint32_t agent_type = LoadBig32(datagram, 4);
  return agent_type == kAgentIpv4 || agent_type == kAgentIpv6;
}

SflowHeader ReadSflowDatagram(std::span<const std::uint8_t> datagram, SflowSampleHandler& handler) {
  XdrReader reader(datagram);
  if (reader.Word() != kVersion5) {
    throw MalformedDatagram("not sFlow version 5");
  }
  SflowHeader header;
  header.agent = ReadAgent(reader);
  header.sub_agent = reader.Word();
  header.sequence = reader.Word();
  header.uptime_ms = reader.Word();
  header.samples = reader.Word();
  handler.OnHeader(header);
  // Every sample takes at least 8 bytes, so a hostile count ends with the datagram.
  for (std::uint32_t i = 0; i < header.samples; ++i) {
    std::span<const std::uint8_t> body;
    const std::uint32_t format = reader.Tagged(body);
    if (format == kFlowSample || format == kFlowSampleExpanded) {
      handler.OnFlowSample(ReadFlowSample(body, format == kFlowSampleExpanded));
    } else if (format == kCounterSample || format == kCounterSampleExpanded) {
      handler.OnCounterSample();
    }
  }
  if (!IsPadding(reader.Rest())) {
    throw MalformedDatagram("sFlow bytes after the last sample");
  }
  return header;
}

}  // namespace netflow
