/*
 * Assembles v9 and IPFIX datagrams with templates and data records. V9 or Ipfix starts one, the
 * chained calls append sets to sets_, and Build puts the version and the count or length in front.
 * Those two fields wait until Build because they depend on all the sets added.
 */
#include "tests/support/flow_datagram.h"

#include <stdexcept>

namespace test_support {
namespace {

constexpr std::uint16_t kEnterpriseBit = 0x8000;

void Append(Bytes& out, const Bytes& more) {
  out.insert(out.end(), more.begin(), more.end());
}

std::uint16_t Size16(std::size_t size) {
  if (size > 0xFFFF) {
    throw std::length_error("fixture larger than a length field");
  }
  return static_cast<std::uint16_t>(size);
}

}  // namespace

// Fills from the last byte backwards, so Be(1000, 2) gives 03 E8. Higher bytes that do not fit in
// size are dropped.
Bytes Be(std::uint64_t value, std::size_t size) {
  Bytes bytes(size);
  for (std::size_t i = size; i-- > 0; value >>= 8) {
    bytes[i] = static_cast<std::uint8_t>(value & 0xFF);
  }
  return bytes;
}

Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& part : parts) {
    Append(out, part);
  }
  return out;
}

// The widths add up to 11 bytes and must match, in order, what SmallFlows writes for each record.
const std::vector<FieldDef> kSmallFlowFields = {{8, 4}, {7, 2}, {4, 1}, {1, 4}};

Bytes SmallFlows(std::size_t count) {
  Bytes records;
  for (std::size_t i = 0; i < count; ++i) {
    records = Cat({records, Bytes{10, 0, 0, 1}, Be(1000 + i, 2), Be(17, 1), Be(1500, 4)});
  }
  return records;
}

FlowDatagram FlowDatagram::V9(std::uint32_t source_id, std::uint32_t sys_uptime,
                              std::uint32_t unix_secs) {
  FlowDatagram datagram(false);
  // version, count (filled in), sysUpTime, unix_secs, sequence, source id
  datagram.header_ = Cat({Be(sys_uptime, 4), Be(unix_secs, 4), Be(1, 4), Be(source_id, 4)});
  return datagram;
}

FlowDatagram FlowDatagram::Ipfix(std::uint32_t domain, std::uint32_t export_time) {
  FlowDatagram datagram(true);
  // version, length (filled in), export time, sequence, observation domain
  datagram.header_ = Cat({Be(export_time, 4), Be(1, 4), Be(domain, 4)});
  return datagram;
}

Bytes FlowDatagram::FieldBytes(const std::vector<FieldDef>& fields) const {
  Bytes out;
  for (const FieldDef& field : fields) {
    // Only IPFIX has enterprise fields: the top bit of the id announces 4 more bytes, so id 100 is
    // written as 0x8064. In v9 the enterprise number is left out.
    const bool enterprise = ipfix_ && field.enterprise != 0;
    Append(out, Be(field.id | (enterprise ? kEnterpriseBit : 0), 2));
    Append(out, Be(field.length, 2));
    if (enterprise) {
      Append(out, Be(field.enterprise, 4));
    }
  }
  return out;
}

FlowDatagram& FlowDatagram::Template(std::uint16_t id, const std::vector<FieldDef>& fields) {
  return Set(ipfix_ ? 2 : 0, Cat({Be(id, 2), Be(fields.size(), 2), FieldBytes(fields)}));
}

FlowDatagram& FlowDatagram::OptionsTemplate(std::uint16_t id, const std::vector<FieldDef>& scope,
                                            const std::vector<FieldDef>& options) {
  // The two formats count differently. For one scope field and two options, IPFIX writes 3 fields
  // in total and 1 scope, while v9 writes byte lengths, 4 and 8.
  if (ipfix_) {
    return Set(3, Cat({Be(id, 2), Be(scope.size() + options.size(), 2), Be(scope.size(), 2),
                       FieldBytes(scope), FieldBytes(options)}));
  }
  return Set(1, Cat({Be(id, 2), Be(scope.size() * 4, 2), Be(options.size() * 4, 2),
                     FieldBytes(scope), FieldBytes(options)}));
}

FlowDatagram& FlowDatagram::Withdrawal(std::uint16_t id, bool options) {
  return Set(options ? 3 : 2, Cat({Be(id, 2), Be(0, 2)}));
}

FlowDatagram& FlowDatagram::Data(std::uint16_t template_id, const Bytes& records) {
  return Set(template_id, records);
}

FlowDatagram& FlowDatagram::Set(std::uint16_t set_id, const Bytes& body,
                                std::optional<std::uint16_t> length) {
  // The length includes the set's own 4-byte header: an 11-byte body gives 15. Size16 runs even
  // when a length is given, so an oversized body still throws.
  Append(sets_, Cat({Be(set_id, 2), Be(length.value_or(Size16(body.size() + 4)), 2), body}));
  // Counts sets, not records; Build uses it for v9 unless Count was called.
  ++set_count_;
  return *this;
}

FlowDatagram& FlowDatagram::Count(std::uint16_t count) {
  count_ = count;
  return *this;
}

FlowDatagram& FlowDatagram::MessageLength(std::uint16_t length) {
  message_length_ = length;
  return *this;
}

Bytes FlowDatagram::Build() const {
  // The 4 bytes are the version and the field after it, which header_ does not contain.
  const std::size_t size = 4 + header_.size() + sets_.size();
  const std::uint16_t second =
      ipfix_ ? message_length_.value_or(Size16(size)) : count_.value_or(set_count_);
  return Cat({Be(ipfix_ ? 10 : 9, 2), Be(second, 2), header_, sets_});
}

}  // namespace test_support
