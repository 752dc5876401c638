/*
 * Joins what the history, the store and the waiting room know about templates into plain view
 * values, one per stream. Streams() builds the sorted union of the streams of all three, and All()
 * walks it; both public readers end in the private Of(), which merges remembered and stored ids,
 * has TemplateOf() build a view for each, and then appends the stream's waiting sets. The three
 * sources are held by const reference and nothing is cached, so they must outlive the reader, and
 * each call shows the state at that moment.
 */
#include "netflow/templates/template_state_reader.h"

#include <algorithm>

#include "netflow/templates/template_fields.h"

namespace netflow {
namespace {

// Must run before AddDefinition, which overwrites kind, state and defined_fields with what the
// store holds; times and counters such as first_seen_ns and withdrawals come from here alone.
void AddHistory(TemplateView& view, const TemplateRecord& record) {
  view.kind = record.kind;
  view.state = record.state;
  view.defined_fields = record.defined_fields;
  view.first_seen_ns = record.first_seen_ns;
  view.last_refreshed_ns = record.last_defined_ns;
  view.refresh_interval_ns = record.interval_ns;
  view.definitions = record.definitions;
  view.records = record.records;
  view.redefinitions = record.redefinitions;
  view.redefined_ns = record.redefined_ns;
  view.withdrawals = record.withdrawals;
  view.gone_ns = record.gone_ns;
}

// A definition found in the store is in force, so the state becomes active whatever the history's
// record said.
void AddDefinition(TemplateView& view, const FlowTemplate& definition, std::uint16_t version,
                   const SamplingSource& stream_sampling, bool with_fields) {
  view.kind = definition.is_options ? TemplateKind::kOptions : TemplateKind::kData;
  view.state = TemplateState::kActive;
  if (with_fields) {
    view.fields = TemplateFieldsOf(definition, version);
  }
  view.defined_fields = definition.fields.size();
  view.record_length = definition.min_record_length;
  view.size_gap = SizeGapOf(definition);
  // The template's own sampling field wins over the stream's source. An options template without
  // such a field takes neither and keeps the view's default.
  if (const auto own = OwnSamplingFieldOf(definition)) {
    view.sampling = SamplingSource{};
    view.sampling.origin = SamplingOrigin::kTemplateField;
    view.sampling.field = *own;
  } else if (!definition.is_options) {
    view.sampling = stream_sampling;
  }
}

}  // namespace

std::vector<TemplateStream> TemplateStateReader::Streams() const {
  std::vector<TemplateStream> streams;
  history_.AddStreams(streams);
  const std::vector<TemplateStream> stored = store_.Streams();
  streams.insert(streams.end(), stored.begin(), stored.end());
  // Tallies are per template key, so a stream waiting for three templates is pushed three times;
  // this also brings in streams known by their waiting sets alone.
  for (const auto& [key, tally] : waiting_.Tallies()) {
    streams.push_back(StreamOf(key));
  }
  // std::unique drops only neighbouring duplicates, so the sort has to come first; All() relies on
  // the resulting order too.
  std::sort(streams.begin(), streams.end());
  streams.erase(std::unique(streams.begin(), streams.end()), streams.end());
  return streams;
}

TemplateStreamView TemplateStateReader::Of(const TemplateStream& stream) const {
  return Of(stream, history_.IdsOf(stream));
}

std::vector<TemplateStreamView> TemplateStateReader::All() const {
  std::vector<TemplateKey> remembered = history_.Keys();
  // The order must be by stream first, as in Streams(), for the two to be walked in step. The
  // keys' own order would not do, as it mixes the versions of one exporter and domain.
  const auto by_stream = [](const TemplateKey& key) {
    return std::pair(StreamOf(key), key.template_id);
  };
  std::sort(remembered.begin(), remembered.end(), [&](const TemplateKey& a, const TemplateKey& b) {
    return by_stream(a) < by_stream(b);
  });
  std::vector<TemplateStreamView> all;
  auto next = remembered.begin();
  for (const TemplateStream& stream : Streams()) {
    // Both sorted by stream: the stream's remembered keys are the run at next.
    while (next != remembered.end() && StreamOf(*next) < stream) {
      ++next;
    }
    std::vector<std::uint16_t> ids;
    // With remembered keys (A, 256), (A, 260), (B, 256), stream A takes the first two and leaves
    // next at B's. A stream without history gets an empty list, and its stored ids are still added
    // in Of().
    for (; next != remembered.end() && StreamOf(*next) == stream; ++next) {
      ids.push_back(next->template_id);
    }
    all.push_back(Of(stream, std::move(ids)));
  }
  return all;
}

TemplateStreamView TemplateStateReader::Of(const TemplateStream& stream,
                                           std::vector<std::uint16_t> ids) const {
  TemplateStreamView view{.stream = stream, .templates = {}, .waiting = {}, .sampling = {}};
  if (const SamplingSource* sampling = history_.SamplingOf(stream)) {
    view.sampling = *sampling;
  }
  // An id may be both remembered and stored: history {257, 256} and store {257, 300} give 256,
  // 257, 300, one view each, in ascending order.
  const std::vector<std::uint16_t> stored = store_.IdsOf(stream);
  ids.insert(ids.end(), stored.begin(), stored.end());
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  for (const std::uint16_t id : ids) {
    view.templates.push_back(TemplateOf(KeyOf(stream, id), view.sampling));
  }
  // Keys sort by exporter, domain, then id: the stream's stand together, with other versions'.
  const auto& tallies = waiting_.Tallies();
  for (auto entry = tallies.lower_bound(KeyOf(stream, 0));
       entry != tallies.end() && entry->first.exporter == stream.exporter &&
       entry->first.domain == stream.domain;
       ++entry) {
    // Skipped, not ended at: entries of another version can stand between two of this stream, as
    // in 256 of version 9, 256 of version 10, 257 of version 9.
    if (entry->first.version != stream.version) {
      continue;
    }
    view.waiting.push_back(WaitingView{.template_id = entry->first.template_id,
                                       .sets = entry->second.sets,
                                       .bytes = entry->second.bytes,
                                       .oldest_ns = entry->second.oldest_ns});
  }
  return view;
}

// Either lookup may miss. With only a record, the view tells how the template went; with only a
// definition, the first sighting and the counters keep the view's defaults.
TemplateView TemplateStateReader::TemplateOf(const TemplateKey& key,
                                             const SamplingSource& stream_sampling) const {
  TemplateView view;
  view.id = key.template_id;
  if (const TemplateRecord* record = history_.Find(key)) {
    AddHistory(view, *record);
  }
  if (const FlowTemplate* definition = store_.Find(key)) {
    AddDefinition(view, *definition, key.version, stream_sampling, with_fields_);
  }
  return view;
}

}  // namespace netflow
