/*
 * Keeps a bounded history of templates and of the sampling reported for each stream. A definition
 * creates or refreshes a record; withdrawal, expiry and eviction only change the state of an
 * active one, so the record outlives the template until it is pushed out by count or age. Decoded
 * adds to a record through a remembered pointer, which has to be cleared wherever records are
 * removed.
 */
#include "netflow/templates/template_history.h"

#include <algorithm>

namespace netflow {
namespace {

// FNV-1a over the words of the definition.
class Fingerprint {
 public:
  // Takes the word's eight bytes from the lowest up; the product is meant to wrap at 64 bits.
  void Add(std::uint64_t word) {
    for (int shift = 0; shift < 64; shift += 8) {
      hash_ = (hash_ ^ ((word >> shift) & 0xFF)) * 0x100000001B3ull;
    }
  }
  std::uint64_t Value() const { return hash_; }

 private:
  std::uint64_t hash_ = 0xCBF29CE484222325ull;
};

}  // namespace

std::uint64_t TemplateFingerprint(const FlowTemplate& definition) {
  Fingerprint fingerprint;
  fingerprint.Add(definition.is_options ? 1 : 0);
  fingerprint.Add(definition.scope_fields);
  fingerprint.Add(definition.fields.size());
  for (const FieldSpec& field : definition.fields) {
    // Enterprise, id and length sit in separate bits: enterprise 0, id 1 and length 4 give
    // 0x10004. The same fields in another order give another fingerprint.
    fingerprint.Add(std::uint64_t{field.enterprise} << 32 | std::uint64_t{field.id} << 16 |
                    field.length);
  }
  return fingerprint.Value();
}

TemplateRecord& TemplateHistory::Touch(const TemplateKey& key, std::int64_t now_ns) {
  // Removing the oldest records below may free the one this points to, so the next Decoded has to
  // look it up again.
  decoded_.record = nullptr;
  TemplateRecord& record = records_.Touch(key, now_ns);
  // At least one record is kept even with a limit of 0, so the reference returned stays valid.
  while (records_.Size() > std::max<std::size_t>(max_records_, 1)) {
    records_.PopOldest();  // never the one just touched
  }
  return record;
}

void TemplateHistory::Defined(const TemplateKey& key, const FlowTemplate& definition,
                              std::int64_t now_ns) {
  // Has to be asked before Touch, which adds the record when it is missing.
  const bool known = records_.Find(key) != nullptr;
  TemplateRecord& record = Touch(key, now_ns);
  const std::uint64_t fingerprint = TemplateFingerprint(definition);
  if (!known) {
    record.first_seen_ns = now_ns;
  } else {
    // Uses the previous definition's time, so it must run before last_defined_ns is set below:
    // definitions 60 seconds apart give an interval of 60 seconds. The fingerprint comparison
    // depends on the old value in the same way.
    record.interval_ns = now_ns - record.last_defined_ns;
    // Defined anew after a withdrawal is a new template, as RFC 7011 allows; otherwise other
    // fields under the same id are the exporter changing its mind, or two exporters colliding.
    if (record.state != TemplateState::kWithdrawn && record.fingerprint != fingerprint) {
      ++record.redefinitions;
      // Only the latest times are kept, the oldest leaving first, while redefinitions goes on
      // counting them all.
      if (record.redefined_ns.size() == kRedefinitionTimesKept) {
        record.redefined_ns.erase(record.redefined_ns.begin());
      }
      record.redefined_ns.push_back(now_ns);
    }
  }
  record.kind = definition.is_options ? TemplateKind::kOptions : TemplateKind::kData;
  record.state = TemplateState::kActive;
  record.fingerprint = fingerprint;
  record.defined_fields = definition.fields.size();
  record.last_defined_ns = now_ns;
  record.gone_ns = 0;
  ++record.definitions;
}

void TemplateHistory::Refused(const TemplateKey& key, const FlowTemplate& definition,
                              std::int64_t now_ns) {
  Defined(key, definition, now_ns);
  // Defined has just touched this key and Touch does not remove it, so the record is there to be
  // found. A refused template also counts as a definition.
  TemplateRecord& record = *records_.Find(key);
  record.state = TemplateState::kRefused;
  record.gone_ns = now_ns;
}

void TemplateHistory::Withdrawn(const TemplateKey& key, std::int64_t now_ns) {
  TemplateRecord* record = records_.Find(key);
  if (record == nullptr || record->state != TemplateState::kActive) {
    return;  // nothing in force to withdraw
  }
  record->state = TemplateState::kWithdrawn;
  record->gone_ns = now_ns;
  ++record->withdrawals;
}

void TemplateHistory::Dropped(const DroppedTemplate& dropped, std::int64_t now_ns) {
  TemplateRecord* record = records_.Find(dropped.key);
  // Only an active template can be dropped; one already withdrawn or refused keeps that state and
  // its time.
  if (record == nullptr || record->state != TemplateState::kActive) {
    return;
  }
  record->state = dropped.expired ? TemplateState::kExpired : TemplateState::kEvicted;
  record->gone_ns = now_ns;
}

void TemplateHistory::Decoded(const TemplateKey& key, std::uint64_t records) {
  // Records tend to come in runs of one template, and a run costs one lookup. A template without a
  // record is looked up again each time, and its count is not kept.
  if (decoded_.record == nullptr || !(decoded_.key == key)) {
    decoded_.record = records_.Find(key);
    decoded_.key = key;
  }
  if (decoded_.record != nullptr) {
    decoded_.record->records += records;
  }
}

void TemplateHistory::Sampled(const TemplateStream& stream, const SamplingSource& source) {
  // The newest report replaces the stream's earlier one whole, and ages by the time it was
  // reported.
  sampling_.Touch(stream, source.reported_ns) = source;
  while (sampling_.Size() > std::max<std::size_t>(max_streams_, 1)) {
    sampling_.PopOldest();
  }
}

void TemplateHistory::Expire(std::int64_t now_ns) {
  while (records_.OldestOlderThan(max_age_ns_, now_ns)) {
    records_.PopOldest();
    decoded_.record = nullptr;
  }
  while (sampling_.OldestOlderThan(max_age_ns_, now_ns)) {
    sampling_.PopOldest();
  }
}

// Appends without removing duplicates: a stream with three templates and a sampling report is
// added four times.
void TemplateHistory::AddStreams(std::vector<TemplateStream>& streams) const {
  for (const auto& entry : records_) {
    streams.push_back(StreamOf(entry.key));
  }
  for (const auto& entry : sampling_) {
    streams.push_back(entry.key);
  }
}

// Goes through the whole history and takes templates in every state, withdrawn and expired ones
// included.
std::vector<std::uint16_t> TemplateHistory::IdsOf(const TemplateStream& stream) const {
  std::vector<std::uint16_t> ids;
  for (const auto& entry : records_) {
    if (StreamOf(entry.key) == stream) {
      ids.push_back(entry.key.template_id);
    }
  }
  return ids;
}

std::vector<TemplateKey> TemplateHistory::Keys() const {
  std::vector<TemplateKey> keys;
  keys.reserve(records_.Size());
  for (const auto& entry : records_) {
    keys.push_back(entry.key);
  }
  return keys;
}

}  // namespace netflow
