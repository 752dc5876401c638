/*
 * Holds data sets in arrival order until their template arrives, bounded by set count, bytes and
 * age. Hold adds a set and evicts from the front, Expire drops the aged ones, and Release hands a
 * key's sets to the caller. Drops are counted per exporter as evicted or expired. Sets leave the
 * list through Remove, which keeps bytes_ and the tallies in step with it.
 */
#include "netflow/waiting_room.h"

namespace netflow {

void WaitingRoom::Hold(const TemplateKey& key, std::span<const std::uint8_t> body,
                       const ExportContext& context) {
  // Evicting could not make room here, so the sets already held are left alone.
  if (body.size() > limits_.max_bytes || limits_.max_sets == 0) {
    ++losses_[key.exporter].evicted;
    return;
  }
  while (!sets_.empty() &&
         (sets_.size() >= limits_.max_sets || bytes_ + body.size() > limits_.max_bytes)) {
    ++losses_[sets_.front().key.exporter].evicted;
    Remove(sets_.begin());
  }
  sets_.push_back(HeldSet{.key = key, .body = {body.begin(), body.end()}, .context = context});
  bytes_ += body.size();
  WaitingTally& tally = tallies_[key];
  ++tally.sets;
  tally.bytes += body.size();
}

void WaitingRoom::Expire(std::int64_t now_ns) {
  // Sets arrive in receive order, so the oldest stand first; Release catches any out of order.
  while (!sets_.empty() && TooOld(sets_.front(), now_ns)) {
    ++losses_[sets_.front().key.exporter].expired;
    Remove(sets_.begin());
  }
}

std::vector<HeldSet> WaitingRoom::Release(const TemplateKey& key, std::int64_t now_ns) {
  std::vector<HeldSet> released;
  // The tally answers without a walk through the whole list.
  if (!IsWaiting(key)) {
    return released;
  }
  for (auto entry = sets_.begin(); entry != sets_.end();) {
    // Step on first: Remove erases the current node, which leaves its iterator invalid.
    const auto current = entry++;
    if (current->key != key) {
      continue;
    }
    if (TooOld(*current, now_ns)) {
      ++losses_[key.exporter].expired;
    } else {
      released.push_back(std::move(*current));
      // The moved-from body is empty; account for the size it had.
      bytes_ -= released.back().body.size();
      tallies_[key].bytes -= released.back().body.size();
    }
    Remove(current);
  }
  return released;
}

WaitingLosses WaitingRoom::LossesOf(const ExporterAddress& exporter) const {
  const auto found = losses_.find(exporter);
  return found != losses_.end() ? found->second : WaitingLosses{};
}

WaitingLosses WaitingRoom::TotalLosses() const {
  WaitingLosses total;
  for (const auto& [exporter, losses] : losses_) {
    total.expired += losses.expired;
    total.evicted += losses.evicted;
  }
  return total;
}

bool WaitingRoom::TooOld(const HeldSet& set, std::int64_t now_ns) const {
  return now_ns - set.context.receive_utc_ns > limits_.max_age_ns;
}

void WaitingRoom::Remove(Entry entry) {
  const auto tally = tallies_.find(entry->key);
  bytes_ -= entry->body.size();
  tally->second.bytes -= entry->body.size();
  // A key without sets loses its tally, because IsWaiting goes by the tally's presence.
  if (--tally->second.sets == 0) {
    tallies_.erase(tally);
  }
  sets_.erase(entry);
}

}  // namespace netflow
