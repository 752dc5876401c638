/*
 * Turns what a running listen has seen into the stats table, the live status line and the metrics
 * text. Datagrams are counted on the thread that makes the lines, and the decoder's state is
 * copied under mutex_ both there and on the decoder tick. Ticks and the metrics callback render
 * from those copies and leave the decoder alone; OnEnd reads it directly, as every datagram has
 * been handled by then.
 */
#include "cli/listen/listen_figures.h"

#include "cli/forward/forward_figures_text.h"
#include "cli/listen/templates_text.h"
#include "cli/listen/waiting_sets_text.h"
#include "cli/output/utc_clock.h"
#include "figures/prometheus_text.h"
#include "figures/stats_table.h"
#include "figures/template_metrics.h"

namespace cli {
namespace {

using Clock = std::chrono::steady_clock;

// How often the listener copies the decoder's waiting room for the main thread.
constexpr auto kWaitingCopyInterval = std::chrono::milliseconds(250);

}  // namespace

figures::SocketCounts ListenFigures::Socket(const capture::ReceiveCounts& counts) const {
  figures::SocketCounts socket = figures::SocketCountsOf(counts);
  socket.packet_socket = watching_;
  return socket;
}

ListenFigures::ListenFigures(const ListenOptions& options, const DatagramForwarder* forwarder)
    : metrics_endpoint_(options.metrics),
      forwarder_(forwarder),
      watching_(options.watch.watch),
      templates_shown_(options.templates),
      json_(options.output.format == OutputFormat::kJson) {
  if (options.stats_seconds) {
    // The value may be fractional: 2.5 becomes an interval of 2500 ms. The first table is due one
    // whole interval after construction, not on the first tick.
    stats_interval_ = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(*options.stats_seconds));
    next_stats_ = Clock::now() + *stats_interval_;
  }
}

// The endpoint's callback reads this object's members, so it is stopped before they are destroyed.
// Without --metrics, or when OnStart never ran, there is nothing to stop.
ListenFigures::~ListenFigures() {
  if (metrics_) {
    metrics_->Stop();
  }
}

std::string ListenFigures::OnStart() {
  if (!metrics_endpoint_) {
    return {};
  }
  // The callback keeps `this`, so the object has to stay at its address for as long as the
  // endpoint runs.
  metrics_ = std::make_unique<MetricsEndpoint>([this] { return Prometheus(); },
                                               metrics_endpoint_->address, metrics_endpoint_->port);
  return "ambrel: serving metrics on http://" + metrics_->Authority() + "/metrics\n";
}

void ListenFigures::OnDatagram(const capture::ReceivedDatagram& datagram,
                               const netflow::DatagramSummary& summary,
                               const netflow::FlowDecoder& decoder) {
  figures_.Feed(datagram.sender, summary, datagram.bytes, datagram.receive_time_ns);
  const Clock::time_point now = Clock::now();
  // The due time starts at the clock's zero, so the first datagram is copied at once. After a copy
  // at 10.000 s, datagrams before 10.250 s skip it, which keeps the cost per datagram low under
  // load.
  if (now >= next_waiting_copy_) {
    next_waiting_copy_ = now + kWaitingCopyInterval;
    CopyDecoderState(decoder);
  }
}

void ListenFigures::OnDecoderTick(const netflow::FlowDecoder& decoder) {
  CopyDecoderState(decoder);
}

void ListenFigures::CopyDecoderState(const netflow::FlowDecoder& decoder) {
  // The copies are made before the lock is taken, so mutex_ is held only while they are moved into
  // place.
  std::vector<netflow::WaitingEntry> waiting = decoder.Waiting();
  const netflow::DecoderLimitFigures limits = decoder.LimitFigures();
  // Only where they are shown, and their fields only where printed: naming every field of
  // every template has its cost.
  std::vector<netflow::TemplateStreamView> templates;
  if (metrics_endpoint_ || (templates_shown_ && stats_interval_)) {
    templates = decoder.TemplateViews(templates_shown_ && stats_interval_);
  }
  const std::lock_guard lock(mutex_);
  waiting_ = std::move(waiting);
  decoder_limits_ = limits;
  templates_ = std::move(templates);
}

std::string ListenFigures::OnTick(Clock::time_point now, const capture::ReceiveCounts& counts) {
  std::vector<netflow::WaitingEntry> waiting;
  netflow::DecoderLimitFigures decoder;
  std::vector<netflow::TemplateStreamView> templates;
  {
    const std::lock_guard lock(mutex_);
    // Kept for the metrics callback, which has no receiver to ask and so shows the counts of the
    // last tick.
    counts_ = counts;
    waiting = waiting_;
    decoder = decoder_limits_;
    // The template views are copied only when a table is due; the status line has no use for them.
    if (stats_interval_ && now >= next_stats_) {
      templates = templates_;
    }
  }
  // Rendered on every tick, also when no table is due, because the listen loop asks for StatusText
  // right after OnTick.
  status_ = figures::RenderLiveStatus(figures_.Snapshot(UtcNanosecondsNow()), Socket(counts));
  if (!stats_interval_ || now < next_stats_) {
    return {};
  }
  // Counted from this tick rather than from the missed due time: with a 1 s interval due at 10.0 s
  // and a tick at 10.2 s, the next table comes from 11.2 s on. A long stall thus yields one table,
  // not a burst.
  next_stats_ = now + *stats_interval_;
  return StatsText(counts, waiting, decoder, templates);
}

std::string ListenFigures::OnEnd(const capture::ReceiveCounts& counts,
                                 const netflow::FlowDecoder& decoder) {
  {
    const std::lock_guard lock(mutex_);
    counts_ = counts;
  }
  // With --stats a last table is given however recent the previous one was. With --templates alone
  // this is the only place the templates are printed.
  if (stats_interval_) {
    const std::vector<netflow::TemplateStreamView> templates =
        templates_shown_ ? decoder.TemplateViews() : std::vector<netflow::TemplateStreamView>();
    return StatsText(counts, decoder.Waiting(), decoder.LimitFigures(), templates);
  }
  return templates_shown_ ? TemplatesOutput(decoder.TemplateViews()) : std::string();
}

std::string ListenFigures::TemplatesOutput(
    std::span<const netflow::TemplateStreamView> templates) const {
  if (!templates_shown_) {
    return {};
  }
  const std::int64_t now_ns = UtcNanosecondsNow();
  return json_ ? TemplatesJson(templates, now_ns) : TemplatesText(templates, now_ns);
}

std::string ListenFigures::StatusText() {
  return status_;
}

figures::FiguresSnapshot ListenFigures::Snapshot(
    const netflow::DecoderLimitFigures& decoder) const {
  // The decoder's limit figures come from the caller, since figures_ is not what holds them:
  // either the copy taken under mutex_ or, at the end, the decoder's own.
  figures::FiguresSnapshot snapshot = figures_.Snapshot(UtcNanosecondsNow());
  snapshot.decoder = decoder;
  return snapshot;
}

std::string ListenFigures::StatsText(const capture::ReceiveCounts& counts,
                                     std::span<const netflow::WaitingEntry> waiting,
                                     const netflow::DecoderLimitFigures& decoder,
                                     std::span<const netflow::TemplateStreamView> templates) const {
  std::string text = figures::RenderStatsTable(Snapshot(decoder), Socket(counts));
  if (forwarder_ != nullptr) {
    text += ForwardTableText(forwarder_->Figures(), forwarder_->KeepsSource());
  }
  return text + WaitingSetsText(waiting) + TemplatesOutput(templates);
}

std::string ListenFigures::Prometheus() const {
  capture::ReceiveCounts counts;
  netflow::DecoderLimitFigures decoder;
  std::vector<netflow::TemplateStreamView> templates;
  {
    // Everything is copied out first and rendered after the lock is released, so a metrics request
    // does not hold up the thread that makes the lines while text is built.
    const std::lock_guard lock(mutex_);
    counts = counts_;
    decoder = decoder_limits_;
    templates = templates_;
  }
  std::string text = figures::RenderPrometheus(Snapshot(decoder), Socket(counts)) +
                     figures::RenderTemplateMetrics(templates, UtcNanosecondsNow());
  if (forwarder_ != nullptr) {
    text += ForwardPrometheusText(forwarder_->Figures());
  }
  return text;
}

}  // namespace cli
