#pragma once

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "cli/command_line/options.h"
#include "cli/forward/datagram_forwarder.h"
#include "cli/listen/listen_observer.h"
#include "cli/metrics/metrics_endpoint.h"
#include "figures/exporter_figures.h"

namespace cli {

// Per-exporter health figures of a listen: fed on the thread that makes the lines, shown as the
// --stats table every so often and at the end, as the live status line, and served to Prometheus by
// --metrics.
class ListenFigures final : public ListenObserver {
 public:
  // forwarder: the copies' figures to show as well, if any; it outlives this object.
  explicit ListenFigures(const ListenOptions& options,
                         const DatagramForwarder* forwarder = nullptr);
  ~ListenFigures() override;

  // Starts the metrics endpoint when asked and says where: "ambrel: serving metrics on
  // http://127.0.0.1:9100/metrics". Throws std::system_error when its port cannot be had.
  std::string OnStart() override;
  void OnDatagram(const capture::ReceivedDatagram& datagram,
                  const netflow::DatagramSummary& summary,
                  const netflow::FlowDecoder& decoder) override;
  void OnDecoderTick(const netflow::FlowDecoder& decoder) override;
  std::string OnTick(std::chrono::steady_clock::time_point now,
                     const capture::ReceiveCounts& counts) override;
  std::string OnEnd(const capture::ReceiveCounts& counts,
                    const netflow::FlowDecoder& decoder) override;
  std::string StatusText() override;

 private:
  // Keeps a copy of the decoder's held sets, limit figures and (where shown) templates for the
  // main thread and the metrics thread.
  void CopyDecoderState(const netflow::FlowDecoder& decoder);
  std::string TemplatesOutput(std::span<const netflow::TemplateStreamView> templates) const;
  figures::FiguresSnapshot Snapshot(const netflow::DecoderLimitFigures& decoder) const;
  std::string StatsText(const capture::ReceiveCounts& counts,
                        std::span<const netflow::WaitingEntry> waiting,
                        const netflow::DecoderLimitFigures& decoder,
                        std::span<const netflow::TemplateStreamView> templates) const;
  std::string Prometheus() const;
  figures::SocketCounts Socket(const capture::ReceiveCounts& counts) const;

  std::optional<Endpoint> metrics_endpoint_;
  const DatagramForwarder* forwarder_;
  bool watching_ = false;
  bool templates_shown_ = false;  // --templates
  bool json_ = false;             // templates as JSON lines
  std::optional<std::chrono::steady_clock::duration> stats_interval_;
  std::chrono::steady_clock::time_point next_stats_;
  figures::ExporterFigures figures_;
  std::chrono::steady_clock::time_point next_waiting_copy_{};  // that thread only
  mutable std::mutex mutex_;                                   // guards the four below
  std::vector<netflow::WaitingEntry> waiting_;                 // a recent copy of the decoder's
  netflow::DecoderLimitFigures decoder_limits_;                // as well
  std::vector<netflow::TemplateStreamView> templates_;         // as well, where shown
  capture::ReceiveCounts counts_;                              // as of the last tick
  std::string status_;                                         // main thread only
  std::unique_ptr<MetricsEndpoint> metrics_;  // last: its thread reads the members above
};

}  // namespace cli
