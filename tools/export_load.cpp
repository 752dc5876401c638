#include "tools/export_load.h"

#include <stdexcept>

#include "tools/ipfix_writer.h"
#include "tools/netflow_v9_writer.h"

namespace nf5 {

ExportLoad::ExportLoad(int version, int records_per_datagram, std::uint64_t seed,
                       std::uint32_t spread_ms)
    : version_(version), flows_(records_per_datagram, seed, spread_ms) {
  if (version != 5 && version != 9 && version != 10) {
    throw std::invalid_argument("the NetFlow version must be 5, 9 or 10 (IPFIX)");
  }
}

std::vector<std::uint8_t> ExportLoad::Next(std::uint32_t sys_uptime_ms,
                                           std::chrono::system_clock::time_point now) {
  std::vector<std::uint8_t> datagram;
  NextInto(datagram, sys_uptime_ms, now);
  return datagram;
}

void ExportLoad::NextInto(std::vector<std::uint8_t>& datagram, std::uint32_t sys_uptime_ms,
                          std::chrono::system_clock::time_point now) {
  const bool with_template = datagrams_ % kTemplateEveryDatagrams == 0;
  const auto now_ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
  const auto now_s = static_cast<std::uint32_t>(now_ms / 1000);
  if (version_ == 5) {
    flows_.NextInto(datagram, sys_uptime_ms, now);
  } else if (version_ == 9) {
    const nf9::Header header{sys_uptime_ms, now_s, static_cast<std::uint32_t>(datagrams_), 0};
    nf9::EncodeV9PacketInto(datagram, header, with_template, flows_.NextRecords(sys_uptime_ms));
  } else {
    const std::span<const FlowRecord> records = flows_.NextRecords(sys_uptime_ms);
    const ipfix::Header header{now_s, ipfix_sequence_, 0};
    ipfix::EncodeIpfixMessageInto(datagram, header, with_template, records,
                                  static_cast<std::uint64_t>(now_ms) - sys_uptime_ms);
    ipfix_sequence_ += static_cast<std::uint32_t>(records.size());
  }
  ++datagrams_;
}

}  // namespace nf5
