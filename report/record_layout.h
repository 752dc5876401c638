#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "netflow/model/flow_record.h"
#include "netflow/model/information_elements.h"

namespace netflow {

// The absolute time elements that give a flow's start and its end, finest first.
inline constexpr std::array<std::uint16_t, 4> kFlowStartElements = {
    ie::kFlowStartNanoseconds, ie::kFlowStartMicroseconds, ie::kFlowStartMilliseconds,
    ie::kFlowStartSeconds};
inline constexpr std::array<std::uint16_t, 4> kFlowEndElements = {
    ie::kFlowEndNanoseconds, ie::kFlowEndMicroseconds, ie::kFlowEndMilliseconds,
    ie::kFlowEndSeconds};

// How a field's JSON value is written, by its element's type: a number or an IPv4 address
// straight from its bytes when their length suits the type, a date-time through the time texts;
// anything else, and any field whose length does not suit, the general way.
enum class JsonValueKind : std::uint8_t { kNumber, kIPv4, kTime, kOther };

// What output needs to know of a record's field list, worked out once per list rather than once
// per record: where the first field of each low-numbered IANA element stands, and each field's
// JSON key text. Records of one template share a list, so the work is done once per template.
class RecordLayout {
 public:
  explicit RecordLayout(const FlowRecord& record);

  // True when the record's fields are these elements in this order.
  bool Fits(const FlowRecord& record) const;
  // The record's first field of that IANA element, or nullptr; the same as record.Find(id).
  const FlowField* Find(const FlowRecord& record, std::uint16_t id) const {
    if (id >= kIndexedIds) {
      return record.Find(id);
    }
    const std::uint16_t at = first_[id];
    return at == kAbsent ? nullptr : &record.fields[at];
  }
  // The positions of the fields of kFlowStartElements / kFlowEndElements, in that order.
  std::span<const std::uint16_t> AbsoluteStarts() const {
    return std::span(absolute_starts_).first(absolute_start_count_);
  }
  std::span<const std::uint16_t> AbsoluteEnds() const {
    return std::span(absolute_ends_).first(absolute_end_count_);
  }
  // kOther for any field whose key is longer than kJsonKeyReadable.
  JsonValueKind JsonKind(std::size_t field) const { return members_[field].kind; }
  // Bytes readable from the start of any JsonKey, its own and those after it: a writer may copy
  // this many at once, a fixed-size copy costing far less than one of the key's own length.
  static constexpr std::size_t kJsonKeyReadable = 64;
  // ',"name":' for the field at that position.
  std::string_view JsonKey(std::size_t field) const {
    const JsonMember& member = members_[field];
    return std::string_view(keys_.data() + member.key_start, member.key_size);
  }

 private:
  static constexpr std::size_t kIndexedIds = 256;  // every element the flow line reads
  static constexpr std::uint16_t kAbsent = 0xFFFF;

  // A field's element as one number: id and enterprise compared at once.
  static std::uint64_t ElementOf(const FlowField& field) {
    return std::uint64_t{field.enterprise} << 16 | field.id;
  }

  using Positions = std::array<std::uint16_t, kFlowStartElements.size()>;
  std::uint8_t Present(const Positions& ids, Positions& positions) const;

  std::vector<std::uint64_t> elements_;
  std::array<std::uint16_t, kIndexedIds> first_;
  std::string keys_;
  struct JsonMember {
    std::size_t key_start = 0;  // in keys_
    std::size_t key_size = 0;
    JsonValueKind kind = JsonValueKind::kOther;
  };
  std::vector<JsonMember> members_;  // one per field
  Positions absolute_starts_{};
  Positions absolute_ends_{};
  std::uint8_t absolute_start_count_ = 0;
  std::uint8_t absolute_end_count_ = 0;
};

// The layouts of the few field lists seen last, most recent first; a list not among them takes
// the place of the one used longest ago. A record whose list is that of the last one asked for
// needs no search. Belongs to one thread, and is asked for every record a sink is handed.
class RecordLayouts {
 public:
  const RecordLayout& For(const FlowRecord& record);

 private:
  static constexpr std::size_t kKept = 16;  // templates interleaved by busy exporters
  std::vector<std::unique_ptr<RecordLayout>> layouts_;
};

}  // namespace netflow
