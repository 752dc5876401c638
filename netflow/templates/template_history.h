#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#include "netflow/model/flow_template.h"
#include "netflow/model/recency_map.h"
#include "netflow/templates/template_store.h"
#include "netflow/templates/template_view.h"

namespace netflow {

// What happened to one template over time: kept beside the template store, also after the
// template is gone, so "withdrawn", "expired" and "redefined" can still be said.
struct TemplateRecord {
  TemplateKind kind = TemplateKind::kData;
  TemplateState state = TemplateState::kActive;
  std::uint64_t fingerprint = 0;  // of the latest definition's fields
  std::size_t defined_fields = 0;
  std::int64_t first_seen_ns = 0;
  std::int64_t last_defined_ns = 0;
  std::optional<std::int64_t> interval_ns;
  std::uint64_t definitions = 0;
  std::uint64_t records = 0;
  std::uint64_t redefinitions = 0;
  std::vector<std::int64_t> redefined_ns;  // the latest kRedefinitionTimesKept, oldest first
  std::uint64_t withdrawals = 0;
  std::int64_t gone_ns = 0;
};

// The history of every template the decoder saw, and each stream's sampling source. Bounded as
// the template store is: a record not touched for twice the store's age limit goes (so an
// expired template is still said to be so for a while), and beyond twice the store's template
// limit the least recently defined go first (an active template whose record went shows with
// its first sighting unknown).
class TemplateHistory {
 public:
  static constexpr std::size_t kRedefinitionTimesKept = 64;
  static constexpr std::int64_t kNever = std::numeric_limits<std::int64_t>::max();

  TemplateHistory(const TemplateLimits& limits, std::size_t streams)
      : max_records_(2 * limits.total),
        max_streams_(streams),
        max_age_ns_(limits.max_age_ns > kNever / 2 ? kNever : 2 * limits.max_age_ns) {}

  void Defined(const TemplateKey& key, const FlowTemplate& definition, std::int64_t now_ns);
  void Refused(const TemplateKey& key, const FlowTemplate& definition, std::int64_t now_ns);
  void Withdrawn(const TemplateKey& key, std::int64_t now_ns);
  void Dropped(const DroppedTemplate& dropped, std::int64_t now_ns);
  void Decoded(const TemplateKey& key, std::uint64_t records);
  void Sampled(const TemplateStream& stream, const SamplingSource& source);
  void Expire(std::int64_t now_ns);

  const TemplateRecord* Find(const TemplateKey& key) const { return records_.Find(key); }
  const SamplingSource* SamplingOf(const TemplateStream& stream) const {
    return sampling_.Find(stream);
  }
  // Every stream with a template record or a sampling source, unsorted, maybe repeated.
  void AddStreams(std::vector<TemplateStream>& streams) const;
  // The template ids of the stream with a record.
  std::vector<std::uint16_t> IdsOf(const TemplateStream& stream) const;
  // The keys of every template it remembers, in no order.
  std::vector<TemplateKey> Keys() const;
  std::size_t Size() const { return records_.Size(); }

 private:
  TemplateRecord& Touch(const TemplateKey& key, std::int64_t now_ns);

  std::size_t max_records_;
  std::size_t max_streams_;
  std::int64_t max_age_ns_;
  RecencyMap<TemplateKey, TemplateRecord, TemplateKeyHash> records_;
  // The record Decoded found last: a datagram's sets mostly share their template, and a key
  // compared costs less than one hashed. Forgotten whenever records are added or dropped, and
  // never copied or moved along, as it points into the records it was found in.
  struct LastDecoded {
    TemplateKey key;
    TemplateRecord* record = nullptr;
    LastDecoded() = default;
    LastDecoded(const LastDecoded&) {}
    LastDecoded& operator=(const LastDecoded&) {
      record = nullptr;
      return *this;
    }
  };
  LastDecoded decoded_;
  RecencyMap<TemplateStream, SamplingSource, TemplateStreamHash> sampling_;
};

// The fields' identity: ids, enterprises, lengths, kind and scope, as a redefinition changes.
std::uint64_t TemplateFingerprint(const FlowTemplate& definition);

}  // namespace netflow
