/*
 * Keeps templates in two indexes that must agree, templates_ by full key and streams_ by id within
 * a stream, along with fields_, the sum of all stored field counts. Define() is the one way in and
 * Remove() the one way out. Evictions, expiries and refused replacements reach Remove() through
 * Drop(), which also queues the key for TakeDropped(); withdrawals call Remove() directly and are
 * not queued.
 */
#include "netflow/templates/template_store.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace netflow {

const FlowTemplate* TemplateStore::Define(const TemplateKey& key, FlowTemplate&& definition,
                                          std::int64_t now_ns) {
  const std::size_t fields = definition.fields.size();
  // Refused before anything is evicted: a definition that can never fit would have the loops below
  // empty the store and still find no room.
  if (fields > limits_.fields_per_template || fields > limits_.total_fields ||
      limits_.per_stream == 0 || limits_.total == 0) {
    if (templates_.Find(key) != nullptr) {
      Drop(key, false);
    }
    ++losses_.refused;
    return nullptr;
  }
  // Taking the old definition out first frees its slot and fields, so redefining one of 4,096
  // templates at the total limit evicts no other for the slot. It then comes back as the newest.
  Remove(key);
  const TemplateStream stream = StreamOf(key);
  while (StreamSize(stream) >= limits_.per_stream) {
    EvictOldestOf(stream);
  }
  // With 262,000 fields stored and 400 new ones, 262,400 exceeds 262,144, so the oldest go until
  // at most 261,744 are left.
  while (templates_.Size() >= limits_.total || fields_ + fields > limits_.total_fields) {
    EvictOldest();
  }
  FlowTemplate& stored = templates_.Touch(key, now_ns);
  stored = std::move(definition);
  streams_[stream].Touch(key.template_id, now_ns);
  fields_ += fields;
  return &stored;
}

const FlowTemplate* TemplateStore::Find(const TemplateKey& key) const {
  return templates_.Find(key);
}

void TemplateStore::Withdraw(const TemplateKey& key) {
  Remove(key);
}

std::vector<TemplateKey> TemplateStore::WithdrawAll(const TemplateKey& stream, bool is_options) {
  const auto found = streams_.find(StreamOf(stream));
  if (found == streams_.end()) {
    return {};
  }
  // Collected first and removed afterwards, as Remove() erases from the very list walked here and
  // may erase the stream's entry with it.
  std::vector<TemplateKey> withdrawn;
  for (const auto& entry : found->second) {
    TemplateKey key = stream;
    key.template_id = entry.key;
    // The result is used without a null check because each id in streams_ has its template in
    // templates_: Define() adds to both and Remove() erases from both.
    if (templates_.Find(key)->is_options == is_options) {
      withdrawn.push_back(key);
    }
  }
  for (const TemplateKey& key : withdrawn) {
    Remove(key);
  }
  return withdrawn;
}

void TemplateStore::Expire(std::int64_t now_ns) {
  // The oldest comes first, so the loop can stop at the first template still within the age limit.
  while (templates_.OldestOlderThan(limits_.max_age_ns, now_ns)) {
    Drop(templates_.Oldest().key, true);
    ++losses_.expired;
  }
}

std::size_t TemplateStore::CountOf(const ExporterAddress& exporter) const {
  std::size_t count = 0;
  for (const auto& [stream, ids] : streams_) {
    count += stream.exporter == exporter ? ids.Size() : 0;
  }
  return count;
}

std::size_t TemplateStore::LargestStream() const {
  std::size_t largest = 0;
  for (const auto& [stream, ids] : streams_) {
    largest = std::max(largest, ids.Size());
  }
  return largest;
}

// Does nothing for an unknown key. The field count is subtracted before the erase, as stored
// points into the entry that goes.
void TemplateStore::Remove(TemplateKey key) {  // a copy: the key may live in the entry
  const FlowTemplate* stored = templates_.Find(key);
  if (stored == nullptr) {
    return;
  }
  fields_ -= stored->fields.size();
  templates_.Erase(key);
  const auto stream = streams_.find(StreamOf(key));
  stream->second.Erase(key.template_id);
  // An emptied stream is erased, so streams_ does not grow with streams long gone and Streams()
  // lists only those with templates.
  if (stream->second.Empty()) {
    streams_.erase(stream);
  }
}

std::size_t TemplateStore::StreamSize(const TemplateStream& stream) const {
  const auto found = streams_.find(stream);
  return found == streams_.end() ? 0 : found->second.Size();
}

// The stream must have a template, or at() throws; Define() calls this only while the stream's
// size has reached a limit of at least 1.
void TemplateStore::EvictOldestOf(const TemplateStream& stream) {
  Drop(KeyOf(stream, streams_.at(stream).Oldest().key), false);
  ++losses_.evicted;
}

void TemplateStore::EvictOldest() {
  Drop(templates_.Oldest().key, false);
  ++losses_.evicted;
}

// The key is copied into the queue before Remove(), since it may be a reference into the entry
// being erased. Losses are counted by the callers, which know the reason.
void TemplateStore::Drop(const TemplateKey& key, bool expired) {
  dropped_.push_back(DroppedTemplate{.key = key, .expired = expired});
  Remove(key);
}

std::vector<std::uint16_t> TemplateStore::IdsOf(const TemplateStream& stream) const {
  std::vector<std::uint16_t> ids;
  if (const auto found = streams_.find(stream); found != streams_.end()) {
    for (const auto& entry : found->second) {
      ids.push_back(entry.key);
    }
  }
  return ids;
}

}  // namespace netflow

namespace netflow {

std::vector<TemplateStream> TemplateStore::Streams() const {
  std::vector<TemplateStream> streams;
  streams.reserve(streams_.size());
  for (const auto& [stream, ids] : streams_) {
    streams.push_back(stream);
  }
  return streams;
}

}  // namespace netflow
