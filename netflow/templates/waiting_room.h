#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <list>
#include <map>
#include <span>
#include <vector>

#include "netflow/model/flow_record.h"
#include "netflow/model/flow_template.h"
#include "netflow/model/recency_map.h"

namespace netflow {

// A data set held until its template arrives, with the header it came with.
struct HeldSet {
  TemplateKey key;
  std::vector<std::uint8_t> body;
  ExportContext context;
};

struct WaitingRoomLimits {
  std::size_t max_sets = 10'000;
  std::size_t max_bytes = std::size_t{64} << 20;
  std::int64_t max_age_ns = std::int64_t{600} * 1'000'000'000;
  // Exporters whose losses are kept apart, about 100 bytes each; beyond, or when an exporter
  // lost nothing for loss_max_age_ns, its losses count in the total only.
  std::size_t loss_entries = 4'096;
  std::int64_t loss_max_age_ns = std::int64_t{1'800} * 1'000'000'000;
};

// What waits for one template.
struct WaitingTally {
  std::size_t sets = 0;
  std::size_t bytes = 0;
  std::int64_t oldest_ns = 0;  // receive time of the first still held
};

// Sets that were held and never decoded. They are lost, so they are counted.
struct WaitingLosses {
  std::uint64_t expired = 0;  // older than the age limit when looked at
  std::uint64_t evicted = 0;  // pushed out by the set or byte limit, oldest first
};

// Data sets whose template has not arrived yet, oldest first, within bounds. Ages are measured on
// receive times, never on the clock of the machine.
class WaitingRoom {
 public:
  explicit WaitingRoom(WaitingRoomLimits limits = {}) : limits_(limits) {}

  // Keeps a copy of `body`, evicting the oldest sets while the limits would be exceeded.
  void Hold(const TemplateKey& key, std::span<const std::uint8_t> body,
            const ExportContext& context);
  // Drops sets received longer than the age limit before now_ns.
  void Expire(std::int64_t now_ns);
  // Takes out the sets waiting for `key`, in arrival order, dropping those too old at now_ns.
  std::vector<HeldSet> Release(const TemplateKey& key, std::int64_t now_ns);

  bool IsWaiting(const TemplateKey& key) const { return tallies_.contains(key); }
  const std::map<TemplateKey, WaitingTally>& Tallies() const { return tallies_; }
  WaitingLosses LossesOf(const ExporterAddress& exporter) const;
  WaitingLosses TotalLosses() const;
  // Exporters whose losses went into the total only, by the limit or their age.
  std::uint64_t LossEntriesForgotten() const { return loss_entries_forgotten_; }
  std::size_t LossEntries() const { return losses_.Size(); }
  const WaitingRoomLimits& Limits() const { return limits_; }
  std::size_t sets() const { return sets_.size(); }
  std::size_t bytes() const { return bytes_; }

 private:
  using Entry = std::list<HeldSet>::iterator;
  bool TooOld(const HeldSet& set, std::int64_t now_ns) const;
  void Remove(Entry entry);
  void CountLoss(const ExporterAddress& exporter, std::int64_t now_ns, bool expired);
  void Forget(const ExporterAddress& exporter);

  WaitingRoomLimits limits_;
  std::list<HeldSet> sets_;  // arrival order
  std::size_t bytes_ = 0;
  std::map<TemplateKey, WaitingTally> tallies_;
  // Receive times of each key's held sets in arrival order: sets leave a key oldest first.
  std::map<TemplateKey, std::deque<std::int64_t>> held_times_;
  RecencyMap<ExporterAddress, WaitingLosses, ExporterAddressHash> losses_;
  WaitingLosses forgotten_;  // of exporters no longer in losses_
  std::uint64_t loss_entries_forgotten_ = 0;
};

}  // namespace netflow
