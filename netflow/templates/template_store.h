#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "netflow/model/flow_template.h"
#include "netflow/model/recency_map.h"

namespace netflow {

// Bounds on the templates a decoder keeps. The defaults keep a flood of new templates (17 million
// a minute from 64 source ports; 2,000-field templates, one per datagram) under 64 MiB: a field
// costs 24 bytes, so 262,144 fields in all take 6 MiB, and 4,096 templates with their index about
// 1 MiB more. Real exporters define a few dozen templates of at most a few hundred fields.
struct TemplateLimits {
  std::size_t per_stream = 1'024;  // of one exporter, version and source ID or domain
  std::size_t total = 4'096;
  std::size_t fields_per_template = 512;
  std::size_t total_fields = 262'144;
  // Not defined again for this long: gone. Three times the usual 10-minute template refresh of
  // an exporter, as RFC 7011 advises a collector to wait; an exporter that moved to another
  // source port leaves its templates behind, and this is how they go.
  std::int64_t max_age_ns = std::int64_t{1'800} * 1'000'000'000;
};

// Templates dropped before their exporter withdrew them.
struct TemplateLosses {
  std::uint64_t evicted = 0;  // the least recently defined, to make room under the limits
  std::uint64_t expired = 0;  // not defined again within the age limit
  std::uint64_t refused = 0;  // more fields than a template may have; never stored
};

// A template the store let go of on its own, not by its exporter's word.
struct DroppedTemplate {
  TemplateKey key;
  bool expired = false;  // else evicted to make room, or replaced by a refused definition
};

// The templates of every exporter, least recently defined first, within TemplateLimits.
class TemplateStore {
 public:
  explicit TemplateStore(TemplateLimits limits = {}) : limits_(limits) {}

  // Stores or replaces the template, received at now_ns. Returns it, or nullptr when it was
  // refused for its fields; a template of the same key stored before is then gone too, as the
  // exporter no longer means it.
  const FlowTemplate* Define(const TemplateKey& key, FlowTemplate&& definition,
                             std::int64_t now_ns);
  const FlowTemplate* Find(const TemplateKey& key) const;
  void Withdraw(const TemplateKey& key);
  // IPFIX "withdraw all": every template of the key's stream of that kind; returns their keys.
  std::vector<TemplateKey> WithdrawAll(const TemplateKey& stream, bool is_options);
  // Drops templates not defined again within the age limit before now_ns.
  void Expire(std::int64_t now_ns);

  std::size_t Count() const { return templates_.Size(); }
  std::size_t CountOf(const ExporterAddress& exporter) const;
  std::size_t Fields() const { return fields_; }
  const TemplateLosses& Losses() const { return losses_; }
  const TemplateLimits& Limits() const { return limits_; }
  // The templates in one stream, of all streams.
  std::size_t LargestStream() const;
  // Each stream with templates.
  std::vector<TemplateStream> Streams() const;
  // The stream's template ids, least recently defined first.
  std::vector<std::uint16_t> IdsOf(const TemplateStream& stream) const;
  // Hands each template dropped since the last call to `take`, and forgets them.
  template <class Take>
  void TakeDropped(Take&& take) {
    for (const DroppedTemplate& dropped : dropped_) {
      take(dropped);
    }
    dropped_.clear();
  }

 private:
  struct Empty {};
  using StreamTemplates = RecencyMap<std::uint16_t, Empty>;  // template ids, same order

  void Remove(TemplateKey key);
  void Drop(const TemplateKey& key, bool expired);
  std::size_t StreamSize(const TemplateStream& stream) const;
  void EvictOldestOf(const TemplateStream& stream);
  void EvictOldest();

  TemplateLimits limits_;
  RecencyMap<TemplateKey, FlowTemplate, TemplateKeyHash> templates_;
  std::unordered_map<TemplateStream, StreamTemplates, TemplateStreamHash> streams_;
  std::size_t fields_ = 0;
  TemplateLosses losses_;
  // Until TakeDropped; each Define or Expire adds at most the templates it removes.
  std::vector<DroppedTemplate> dropped_;
};

}  // namespace netflow
