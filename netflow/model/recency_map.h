#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>
#include <list>
#include <unordered_map>
#include <utility>

namespace netflow {

// A map that keeps its entries in the order they were last touched, each with the receive time
// of that touch: the state a sender controls is bounded by dropping the least recently touched
// entries and those untouched for too long. Touching and dropping take constant time. Entries stay
// where they are in memory until erased, so references to them stay valid.
template <class Key, class Value, class Hash = std::hash<Key>>
class RecencyMap {
 public:
  struct Entry {
    Key key;
    Value value;
    std::int64_t touched_ns = 0;  // receive time of the latest touch
  };
  using Iterator = typename std::list<Entry>::const_iterator;

  // The entry for key, made with a default value if new; it becomes the most recent.
  Value& Touch(const Key& key, std::int64_t now_ns) {
    auto found = index_.find(key);
    if (found == index_.end()) {
      entries_.push_back(Entry{.key = key, .value = Value{}, .touched_ns = now_ns});
      found = index_.emplace(key, std::prev(entries_.end())).first;
    } else {
      entries_.splice(entries_.end(), entries_, found->second);
      found->second->touched_ns = now_ns;
    }
    return found->second->value;
  }

  Value* Find(const Key& key) {
    const auto found = index_.find(key);
    return found == index_.end() ? nullptr : &found->second->value;
  }
  const Value* Find(const Key& key) const {
    const auto found = index_.find(key);
    return found == index_.end() ? nullptr : &found->second->value;
  }

  bool Erase(const Key& key) {
    const auto found = index_.find(key);
    if (found == index_.end()) {
      return false;
    }
    entries_.erase(found->second);
    index_.erase(found);
    return true;
  }

  // The least recently touched entry; the map must not be empty.
  const Entry& Oldest() const { return entries_.front(); }
  void PopOldest() {
    index_.erase(entries_.front().key);
    entries_.pop_front();
  }
  // Whether the oldest entry was last touched more than max_age_ns before now_ns.
  bool OldestOlderThan(std::int64_t max_age_ns, std::int64_t now_ns) const {
    return !entries_.empty() && now_ns - entries_.front().touched_ns > max_age_ns;
  }

  std::size_t Size() const { return entries_.size(); }
  bool Empty() const { return entries_.empty(); }
  // Oldest first.
  Iterator begin() const { return entries_.begin(); }
  Iterator end() const { return entries_.end(); }

 private:
  std::list<Entry> entries_;
  std::unordered_map<Key, typename std::list<Entry>::iterator, Hash> index_;
};

}  // namespace netflow
