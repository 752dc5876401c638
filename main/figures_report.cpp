/*
 * Passes a datagram to the wrapped report for its log lines, then decodes it and feeds the outcome
 * to the exporters' figures. A failure in the lines is passed on to the caller, but only after the
 * figures have been fed.
 */
#include "main/figures_report.h"

#include <array>
#include <bit>
#include <chrono>
#include <optional>
#include <utility>

#include "capture/ipv4_text.h"
#include "capture/udp_server.h"
#include "figures/decoded_records.h"
#include "figures/exporter_address.h"

namespace {

// The figures want counts only: v5 records need not be laid out.
class CountingSink final : public netflow::FlowRecordSink {
 public:
  void OnFlowRecord(const netflow::FlowRecord&) override {}
  bool WantsRecords(std::uint16_t version) const override { return version != 5; }
};

}  // namespace

FiguresReport::FiguresReport(std::unique_ptr<capture::DatagramReport> lines,
                             std::shared_ptr<figures::ExporterFigures> figures)
    : lines_(std::move(lines)), figures_(std::move(figures)) {}

void FiguresReport::Report(std::span<const std::uint8_t> datagram, const capture::UdpBinding& from,
                           LineSink& sink) {
  // The second Feed stands outside the try on purpose: were it inside, a failure in it would run
  // the handler and feed the same datagram twice.
  try {
    lines_->Report(datagram, from, sink);
  } catch (...) {
    // A datagram whose line failed still arrived: the figures count it all the same.
    Feed(datagram, from);
    throw;
  }
  Feed(datagram, from);
}

void FiguresReport::Feed(std::span<const std::uint8_t> datagram, const capture::UdpBinding& from) {
  const std::optional<in_addr> sender = capture::ParseDottedQuad(from.PeerIP);
  // Without a readable sender address there is no exporter to count the datagram for.
  if (!sender) {
    return;
  }
  // Read once, so the decoder and the figures get the same receive time.
  const std::int64_t receive_ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                      std::chrono::system_clock::now().time_since_epoch())
                                      .count();
  netflow::ExporterAddress exporter;
  // in_addr holds its bytes in network order, so the copy has the first octet first on any host.
  exporter.address = netflow::IpAddress::V4(std::bit_cast<std::array<std::uint8_t, 4>>(*sender));
  exporter.port = from.PeerPort;
  CountingSink counting;
  const netflow::DatagramSummary summary =
      decoder_.Decode(exporter, datagram, receive_ns, counting);
  figures_->Feed(figures::ExporterAddress::FromIpv4(*sender, from.PeerPort), datagram, receive_ns,
                 figures::DecodedRecordsOf(summary));
}
