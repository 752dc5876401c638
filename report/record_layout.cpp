/*
 * Works out, once per field list, where fields stand and what their JSON keys look like, and keeps
 * the results for lists seen lately. The constructor walks the fields once, and only then can
 * Present read the time positions from first_. RecordLayouts::For finds a kept layout through
 * Fits, or builds one, and puts it at the front. The reference it returns lasts until later calls
 * push that layout out.
 */
#include "report/record_layout.h"

#include <algorithm>

#include "netflow/model/information_elements.h"
#include "text/json_text.h"

namespace netflow {
namespace {

// Chosen by type alone, as Fits does not compare lengths: the writer checks each record's length
// itself.
JsonValueKind JsonKindOf(const ElementInfo* info) {
  if (info == nullptr) {
    return JsonValueKind::kNumber;  // an unnamed element of up to 8 bytes reads as a number
  }
  switch (info->type) {
    case ElementType::kUnsigned:
      return JsonValueKind::kNumber;
    case ElementType::kIPv4:
      return JsonValueKind::kIPv4;
    case ElementType::kSeconds:
    case ElementType::kMilliseconds:
    case ElementType::kMicroseconds:
    case ElementType::kNanoseconds:
      return JsonValueKind::kTime;
    default:
      return JsonValueKind::kOther;
  }
}

}  // namespace

RecordLayout::RecordLayout(const FlowRecord& record) {
  first_.fill(kAbsent);
  for (std::size_t i = 0; i < record.fields.size(); ++i) {
    const FlowField& field = record.fields[i];
    elements_.push_back(ElementOf(field));
    // A repeated element keeps its first position. Positions stop at 65,534, so none can be
    // mistaken for kAbsent.
    if (field.enterprise == 0 && field.id < kIndexedIds && first_[field.id] == kAbsent &&
        i < kAbsent) {
      first_[field.id] = static_cast<std::uint16_t>(i);
    }
    const std::size_t key_start = keys_.size();
    keys_ += ',';
    AppendJsonString(keys_, ElementName(field.enterprise, field.id, field.info));
    keys_ += ':';
    const std::size_t key_size = keys_.size() - key_start;
    // A key too long for one fixed-size copy goes the general way with its value.
    members_.push_back(
        {.key_start = key_start,
         .key_size = key_size,
         .kind = key_size <= kJsonKeyReadable ? JsonKindOf(field.info) : JsonValueKind::kOther});
  }
  // The last key needs its 64 readable bytes too: ',"a":' is only 5 long, and the fixed-size copy
  // would run past the string.
  keys_.append(kJsonKeyReadable, '\0');
  absolute_start_count_ = Present(kFlowStartElements, absolute_starts_);
  absolute_end_count_ = Present(kFlowEndElements, absolute_ends_);
}

// Packs the positions found to the front in the order of ids: with only the third element present,
// at field 7, positions[0] is 7 and the count 1. The ids must be below kIndexedIds.
std::uint8_t RecordLayout::Present(const Positions& ids, Positions& positions) const {
  std::uint8_t count = 0;
  for (const std::uint16_t id : ids) {
    if (first_[id] != kAbsent) {
      positions[count++] = first_[id];
    }
  }
  return count;
}

bool RecordLayout::Fits(const FlowRecord& record) const {
  const std::size_t count = elements_.size();
  if (record.fields.size() != count) {
    return false;
  }
  const FlowField* field = record.fields.data();
  for (const std::uint64_t element : elements_) {
    if (ElementOf(*field++) != element) {
      return false;
    }
  }
  return true;
}

const RecordLayout& RecordLayouts::For(const FlowRecord& record) {
  // The flag speaks of the record just before, so For must have been asked for that one too;
  // otherwise the front layout may belong to another list.
  if (record.same_fields_as_last && !layouts_.empty()) {
    return *layouts_.front();  // the layout of the record before it, which fit the same list
  }
  const auto found = std::find_if(layouts_.begin(), layouts_.end(),
                                  [&](const auto& layout) { return layout->Fits(record); });
  if (found != layouts_.end()) {
    // Keeps the order of use: A, B, C with C found becomes C, A, B.
    std::rotate(layouts_.begin(), found, found + 1);  // nothing to move for the usual first
    return *layouts_.front();
  }
  if (layouts_.size() == kKept) {
    layouts_.pop_back();
  }
  layouts_.insert(layouts_.begin(), std::make_unique<RecordLayout>(record));
  return *layouts_.front();
}

}  // namespace netflow
