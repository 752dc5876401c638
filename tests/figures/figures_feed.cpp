/*
 * Builds the messages the figures tests need and passes them to ExporterFigures by one of two
 * routes. Encode turns a Message into datagram bytes for its version. Feed reads the header itself
 * and takes the decoded counts from its caller, while FeedDecoded gets both from a decoder run.
 * Decoded makes the counts for the first route.
 */
#include "tests/figures/figures_feed.h"

#include <arpa/inet.h>

#include <stdexcept>
#include <string>

#include "tests/support/endpoint.h"
#include "tests/support/export_datagrams.h"
#include "tools/netflow_v5_writer.h"

namespace figures_test {

std::vector<std::uint8_t> Encode(const Message& message) {
  switch (message.version) {
    case netflow::ExportVersion::kV5: {
      // Unset units give no records here, but a count of 1 for v9.
      const std::vector<nf5::FlowRecord> records(message.units.value_or(0));
      nf5::Header header;
      header.SysUptime = message.uptime_ms;
      header.flow_sequence = message.sequence;
      // Only one byte is kept: a stream of 256 would become engine 0.
      header.engine_id = static_cast<std::uint8_t>(message.stream);
      return nf5::EncodeDatagram(header, records);
    }
    case netflow::ExportVersion::kV9:
      return test_support::EncodeV9({.count = static_cast<std::uint16_t>(message.units.value_or(1)),
                                     .uptime_ms = message.uptime_ms,
                                     .sequence = message.sequence,
                                     .source_id = message.stream},
                                    40);
    case netflow::ExportVersion::kIpfix:
      // units has no place in these bytes; a test hands the count to Feed through Decoded.
      return test_support::EncodeIpfix({.sequence = message.sequence, .domain = message.stream},
                                       40);
    case netflow::ExportVersion::kSflow5: {
      // Version 5, agent 192.0.2.1, sub-agent, sequence, uptime, sample count; no samples.
      std::vector<std::uint8_t> out;
      for (const std::uint32_t word : {5u, 1u, 0xC0000201u, message.stream, message.sequence,
                                       message.uptime_ms, message.units.value_or(0)}) {
        // High byte first, as on the network: 0xC0000201 goes out as C0 00 02 01. The seven words
        // make 28 bytes.
        for (const int shift : {24, 16, 8, 0}) {
          out.push_back(static_cast<std::uint8_t>(word >> shift));
        }
      }
      return out;
    }
  }
  throw std::logic_error("unknown export version");
}

std::optional<figures::DecodedRecords> Decoded(std::optional<std::uint32_t> units) {
  // Unset stays apart from 0: Decoded(0) is a finding of no records, not the lack of one.
  if (!units) {
    return std::nullopt;
  }
  return figures::DecodedRecords{.flows = *units, .sequence_units = *units};
}

void Feed(figures::ExporterFigures& figures, const netflow::ExporterAddress& sender,
          std::span<const std::uint8_t> datagram, std::int64_t receive_ns,
          const std::optional<figures::DecodedRecords>& decoded) {
  figures.Feed(sender, datagram, netflow::ReadExportHeader(datagram), receive_ns, decoded);
}

void FeedDecoded(figures::ExporterFigures& figures, netflow::FlowDecoder& decoder,
                 const netflow::ExporterAddress& sender, std::span<const std::uint8_t> datagram,
                 std::int64_t receive_ns) {
  netflow::RecordCounting counting;
  figures.Feed(sender, decoder.Decode(sender, datagram, receive_ns, counting), datagram,
               receive_ns);
}

netflow::ExporterAddress Sender(std::string_view address, std::uint16_t port) {
  return test_support::Endpoint(address, port);
}

}  // namespace figures_test
