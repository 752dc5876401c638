#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "figures/decoded_records.h"
#include "figures/figures_snapshot.h"
#include "figures/rate_window.h"
#include "figures/sequence_tracker.h"
#include "netflow/export_header.h"
#include "netflow/model/exporter_address.h"

namespace figures {

// The running figures of one exporter. Not thread-safe: ExporterFigures guards it.
class ExporterState {
 public:
  // Sequence counters followed per exporter: bounds memory against a sender that sprays IDs
  // (4,096 exporters of 64 counters of 176 bytes: 46 MiB at the very most). A further counter takes
  // the place of the one silent longest if that one was silent for kStreamMaxIdleNs, as after an
  // exporter's restart with new IDs; otherwise it goes unchecked. A counter still in use is never
  // pushed out: following it anew would hide its losses.
  static constexpr std::size_t kMaxStreams = 64;
  static constexpr std::int64_t kStreamMaxIdleNs = std::int64_t{1'800} * 1'000'000'000;
  // How far back a late message may lie, in the units of the counter.
  static constexpr std::uint32_t kRecordReorderWindow = 4096;
  static constexpr std::uint32_t kPacketReorderWindow = 128;

  ExporterState(const netflow::ExporterAddress& exporter, std::uint32_t domain,
                std::int64_t first_seen_ns);

  void Add(const netflow::ExporterAddress& sender, std::size_t bytes, std::int64_t receive_ns,
           const netflow::ExportHeaderRead& header, const std::optional<DecodedRecords>& decoded);
  ExporterRow Row(std::int64_t now_ns) const;
  bool Seen(netflow::ExportVersion version) const { return row_.Seen(version); }
  std::int64_t LastSeenNs() const { return row_.last_seen_ns; }
  // The exporter came back on a new source port: one restart, and its counters start anew.
  void RestartOnPort(std::uint16_t port, netflow::ExportVersion version);

 private:
  struct Stream {
    netflow::ExportVersion version = netflow::ExportVersion::kV5;
    std::uint32_t id = 0;
    SequenceTracker tracker;
    std::int64_t last_seen_ns = 0;
  };

  // Returns the records the message counts for.
  std::uint64_t AddExport(const netflow::ExportHeader& header, std::int64_t receive_ns,
                          const std::optional<DecodedRecords>& decoded);
  // units: what the sequence counter counts in this message; unknown, the counter can only
  // start anew with the next one.
  void FollowSequence(const netflow::ExportHeader& header, std::optional<std::uint32_t> units,
                      std::int64_t receive_ns, VersionFigures& figures);
  Stream* FindStream(netflow::ExportVersion version, std::uint32_t id);
  // A place for a new counter: a fresh one, or that of the counter silent longest if it has been
  // silent long enough; nullptr when every place is in use.
  Stream* PlaceForStream(std::int64_t receive_ns);

  ExporterRow row_;
  RateWindow rates_;
  std::vector<Stream> streams_;
};

}  // namespace figures
