#pragma once

#include <memory>
#include <string>

#include "capture/listener/received_datagram.h"
#include "cli/command_line/options.h"
#include "netflow/flow_decoder.h"
#include "report/flow_report.h"

namespace cli {

// Turns datagrams into report lines in one view, format and time mode: NetFlow v5, v9 and IPFIX
// through one decoder, whose templates and held sets live as long as the printer. NetFlow v5 in
// text gives the window's lines byte for byte. An instance belongs to one thread.
class DatagramPrinter {
 public:
  // feeds_figures: the summaries Print returns feed exporter figures.
  DatagramPrinter(const OutputOptions& options, bool feeds_figures);

  // Written once before the first datagram's lines, line end included; may be empty.
  std::string HeaderLine() const;
  // Appends the datagram's lines, each with its line end, to out; says what the datagram held.
  netflow::DatagramSummary Print(const capture::ReceivedDatagram& datagram, std::string& out);

  // Templates, held sets and per-exporter decoding figures; the printer's thread only.
  const netflow::FlowDecoder& Decoder() const { return decoder_; }
  // Drops held sets, templates and senders' figures too old at now_utc_ns.
  void ExpireDecoder(std::int64_t now_utc_ns) { decoder_.Expire(now_utc_ns); }

 private:
  std::string line_end_;
  netflow::FlowDecoder decoder_;
  netflow::FlowReport report_;
};

// The printer for the chosen view, format, time mode and line end.
std::unique_ptr<DatagramPrinter> MakeDatagramPrinter(const OutputOptions& options,
                                                     bool feeds_figures);

}  // namespace cli
