#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <vector>

namespace test_support {

using Bytes = std::vector<std::uint8_t>;

// `value` as `size` big-endian bytes.
Bytes Be(std::uint64_t value, std::size_t size);
Bytes Cat(std::initializer_list<Bytes> parts);

struct FieldDef {
  std::uint16_t id = 0;
  std::uint16_t length = 0;  // 65535: variable length (IPFIX)
  std::uint32_t enterprise = 0;
};

// A small flow template: source address, source port, protocol and octets, 11 bytes a record.
extern const std::vector<FieldDef> kSmallFlowFields;
// `count` records of that template: 10.0.0.1, ports from 1000 up, UDP, 1500 octets.
Bytes SmallFlows(std::size_t count);

// Builds NetFlow v9 and IPFIX export datagrams set by set, as the published formats lay them
// out (RFC 3954, RFC 7011); lengths and counts are filled in unless a test overrides them.
class FlowDatagram {
 public:
  static FlowDatagram V9(std::uint32_t source_id = 0, std::uint32_t sys_uptime = 10'000,
                         std::uint32_t unix_secs = 1'718'360'130);
  static FlowDatagram Ipfix(std::uint32_t domain = 0, std::uint32_t export_time = 1'718'360'130);

  // One template per set: v9 set 0 or IPFIX set 2.
  FlowDatagram& Template(std::uint16_t id, const std::vector<FieldDef>& fields);
  // v9 set 1 or IPFIX set 3.
  FlowDatagram& OptionsTemplate(std::uint16_t id, const std::vector<FieldDef>& scope,
                                const std::vector<FieldDef>& options);
  // IPFIX template withdrawal (id 2 in set 2, or 3 in set 3, withdraws all).
  FlowDatagram& Withdrawal(std::uint16_t id, bool options = false);
  FlowDatagram& Data(std::uint16_t template_id, const Bytes& records);
  // Any set, its length written from the body unless `length` is given.
  FlowDatagram& Set(std::uint16_t set_id, const Bytes& body,
                    std::optional<std::uint16_t> length = std::nullopt);
  FlowDatagram& Count(std::uint16_t count);           // v9 header count
  FlowDatagram& MessageLength(std::uint16_t length);  // IPFIX header length

  Bytes Build() const;

 private:
  explicit FlowDatagram(bool ipfix) : ipfix_(ipfix) {}
  Bytes FieldBytes(const std::vector<FieldDef>& fields) const;

  bool ipfix_;
  Bytes header_;
  Bytes sets_;
  std::uint16_t set_count_ = 0;
  std::optional<std::uint16_t> count_;
  std::optional<std::uint16_t> message_length_;
};

}  // namespace test_support
