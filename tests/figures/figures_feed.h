#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "figures/decoded_records.h"
#include "figures/exporter_figures.h"
#include "netflow/export_header.h"
#include "netflow/flow_decoder.h"
#include "netflow/model/exporter_address.h"

// Short ways to make export messages and senders for the figures tests.
namespace figures_test {

inline constexpr std::int64_t kSecond = 1'000'000'000;
inline constexpr std::int64_t kMilli = 1'000'000;

// One export message as the sequence tests describe it. units: v5 and v9 header count, IPFIX
// decoded records (unset: not supplied).
struct Message {
  netflow::ExportVersion version = netflow::ExportVersion::kV5;
  std::uint32_t sequence = 0;
  std::optional<std::uint32_t> units = 1;
  std::uint32_t stream = 0;  // v5: engine_id; v9: source ID; IPFIX: observation domain; sFlow:
                             // sub-agent
  std::uint32_t uptime_ms = 1000;
};

std::vector<std::uint8_t> Encode(const Message& message);

// A decoder's finding of `units` data records, all of them flows; nothing when unset.
std::optional<figures::DecodedRecords> Decoded(std::optional<std::uint32_t> units);

// Feeds one datagram by its header, as read here, and what a decoder found in it where one is
// given: the figures' own rules, apart from any decoder.
void Feed(figures::ExporterFigures& figures, const netflow::ExporterAddress& sender,
          std::span<const std::uint8_t> datagram, std::int64_t receive_ns,
          const std::optional<figures::DecodedRecords>& decoded = std::nullopt);

// Feeds one datagram as the programs do: the decoder's finding of it, from one decode.
void FeedDecoded(figures::ExporterFigures& figures, netflow::FlowDecoder& decoder,
                 const netflow::ExporterAddress& sender, std::span<const std::uint8_t> datagram,
                 std::int64_t receive_ns);

// "192.0.2.7" or an IPv6 text, with a port.
netflow::ExporterAddress Sender(std::string_view address, std::uint16_t port = 2055);

}  // namespace figures_test
