/*
 * Keeps data sets in arrival order until their template comes, under set, byte and age limits, and
 * counts those it drops. The list holds the sets, while the byte total, the tallies and the
 * receive times mirror it, so adding or removing a set must change them together. Drops go through
 * CountLoss, which keeps losses per exporter and folds the oldest entries into one sum.
 */
#include "netflow/templates/waiting_room.h"

#include <algorithm>

namespace netflow {

void WaitingRoom::Hold(const TemplateKey& key, std::span<const std::uint8_t> body,
                       const ExportContext& context) {
  const std::int64_t now_ns = context.receive_utc_ns;
  // A body larger than the whole byte limit would push out everything and still not fit, so it
  // counts as evicted at once.
  if (body.size() > limits_.max_bytes || limits_.max_sets == 0) {
    CountLoss(key.exporter, now_ns, false);
    return;
  }
  // With a limit of 100 bytes, 80 held and 30 coming, 110 is too much: the oldest go until at most
  // 70 are left.
  while (!sets_.empty() &&
         (sets_.size() >= limits_.max_sets || bytes_ + body.size() > limits_.max_bytes)) {
    CountLoss(sets_.front().key.exporter, now_ns, false);
    Remove(sets_.begin());
  }
  sets_.push_back(HeldSet{.key = key, .body = {body.begin(), body.end()}, .context = context});
  bytes_ += body.size();
  WaitingTally& tally = tallies_[key];
  ++tally.sets;
  tally.bytes += body.size();
  std::deque<std::int64_t>& times = held_times_[key];
  times.push_back(now_ns);
  tally.oldest_ns = times.front();
}

void WaitingRoom::Expire(std::int64_t now_ns) {
  // Sets arrive in receive order, so the oldest stand first; Release catches any out of order.
  while (!sets_.empty() && TooOld(sets_.front(), now_ns)) {
    CountLoss(sets_.front().key.exporter, now_ns, true);
    Remove(sets_.begin());
  }
  while (losses_.OldestOlderThan(limits_.loss_max_age_ns, now_ns)) {
    Forget(losses_.Oldest().key);
  }
}

std::vector<HeldSet> WaitingRoom::Release(const TemplateKey& key, std::int64_t now_ns) {
  std::vector<HeldSet> released;
  if (!IsWaiting(key)) {
    return released;
  }
  for (auto entry = sets_.begin(); entry != sets_.end();) {
    const auto current = entry++;
    if (current->key != key) {
      continue;
    }
    if (TooOld(*current, now_ns)) {
      CountLoss(key.exporter, now_ns, true);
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
  const WaitingLosses* found = losses_.Find(exporter);
  return found != nullptr ? *found : WaitingLosses{};
}

WaitingLosses WaitingRoom::TotalLosses() const {
  WaitingLosses total = forgotten_;
  for (const auto& entry : losses_) {
    total.expired += entry.value.expired;
    total.evicted += entry.value.evicted;
  }
  return total;
}

bool WaitingRoom::TooOld(const HeldSet& set, std::int64_t now_ns) const {
  // A set exactly at the age limit is still kept.
  return now_ns - set.context.receive_utc_ns > limits_.max_age_ns;
}

void WaitingRoom::CountLoss(const ExporterAddress& exporter, std::int64_t now_ns, bool expired) {
  WaitingLosses& losses = losses_.Touch(exporter, now_ns);
  ++(expired ? losses.expired : losses.evicted);
  // A limit of 0 works as 1.
  while (losses_.Size() > std::max<std::size_t>(limits_.loss_entries, 1)) {
    Forget(losses_.Oldest().key);
  }
}

void WaitingRoom::Forget(const ExporterAddress& exporter) {
  const WaitingLosses losses = *losses_.Find(exporter);
  forgotten_.expired += losses.expired;
  forgotten_.evicted += losses.evicted;
  ++loss_entries_forgotten_;
  // Both callers pass the key of an entry in losses_, so a copy is made that outlives the entry
  // being erased.
  losses_.Erase(ExporterAddress(exporter));
}

void WaitingRoom::Remove(Entry entry) {
  const auto tally = tallies_.find(entry->key);
  bytes_ -= entry->body.size();
  tally->second.bytes -= entry->body.size();
  const auto times = held_times_.find(entry->key);
  // Whether Hold, Expire or Release calls, the set leaving is the first of its key in the list, so
  // the front time is its own.
  times->second.pop_front();
  if (--tally->second.sets == 0) {
    tallies_.erase(tally);
    held_times_.erase(times);
  } else {
    tally->second.oldest_ns = times->second.front();
  }
  sets_.erase(entry);
}

}  // namespace netflow
