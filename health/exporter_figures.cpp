/*
 * Keeps one state per exporter behind a mutex: Feed parses the datagram's header, then finds or
 * creates the sender's state and hands it the result. Snapshot copies the rows out under the same
 * lock, so it sees each datagram's effect whole or not at all, and sorts them after letting go.
 */
#include "health/exporter_figures.h"

#include <algorithm>

namespace health {

void ExporterFigures::Feed(const ExporterAddress& sender, std::span<const std::uint8_t> datagram,
                           std::int64_t receive_ns, std::optional<std::uint32_t> decoded_records) {
  // Read outside the lock: a reader never waits for header parsing.
  const auto header = ReadExportHeader(datagram);
  const std::lock_guard lock(mutex_);
  auto it = exporters_.find(sender);
  if (it == exporters_.end()) {
    // At the limit a new sender gets no row and only adds to the shared tally, while exporters
    // already listed keep being updated.
    if (exporters_.size() >= exporter_limit_) {
      ++others_.datagrams;
      others_.bytes += datagram.size();
      return;
    }
    it = exporters_.try_emplace(sender, sender, receive_ns).first;
  }
  it->second.Add(sender, datagram.size(), receive_ns, header, decoded_records);
}

FiguresSnapshot ExporterFigures::Snapshot(std::int64_t now_ns) const {
  FiguresSnapshot snapshot;
  snapshot.taken_ns = now_ns;
  {
    const std::lock_guard lock(mutex_);
    snapshot.exporters.reserve(exporters_.size());
    for (const auto& [address, state] : exporters_) {
      snapshot.exporters.push_back(state.Row(now_ns));
    }
    snapshot.others = others_;
  }
  std::sort(snapshot.exporters.begin(), snapshot.exporters.end(),
            [](const ExporterRow& a, const ExporterRow& b) {
              return AddressBefore(a.exporter, b.exporter);
            });
  return snapshot;
}

}  // namespace health
