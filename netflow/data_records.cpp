#include "netflow/data_records.h"

#include "netflow/malformed_datagram.h"
#include "netflow/wire_load.h"

namespace netflow {
namespace {

constexpr std::uint8_t kLongLength = 255;  // the length follows in the next two bytes

}  // namespace

DataRecordReader::DataRecordReader(const FlowTemplate& definition,
                                   std::span<const std::uint8_t> body)
    : definition_(definition), body_(body) {
  for (const FieldSpec& field_spec : definition.fields) {
    if (field_spec.length == kVariableLength) {
      fixed_length_ = 0;
      return;
    }
    fixed_length_ += field_spec.length;
  }
}

bool DataRecordReader::Next(std::vector<FlowField>& fields) {
  // A template of empty fields only has records of no bytes: none can be told apart.
  if (definition_.min_record_length == 0 ||
      body_.size() - offset_ < definition_.min_record_length) {
    fields.clear();
    return false;
  }
  const std::vector<FieldSpec>& specs = definition_.fields;
  const bool refill = filled_ == nullptr || filled_ != fields.data() || fields.size() != specs.size();
  fields.resize(specs.size());  // filled in place: no capacity check per field
  FlowField* field = fields.data();
  if (fixed_length_ != 0 && body_.size() - offset_ >= fixed_length_) {
    // Records of fixed length: one check for the whole record, none per field; after the first,
    // only the bytes move.
    const std::uint8_t* at = body_.data() + offset_;
    if (refill) {
      for (const FieldSpec& field_spec : specs) {
        *field++ = FlowField{.id = field_spec.id,
                             .enterprise = field_spec.enterprise,
                             .info = field_spec.info,
                             .bytes = std::span(at, field_spec.length)};
        at += field_spec.length;
      }
      filled_ = fields.data();
    } else {
      for (const FieldSpec& field_spec : specs) {
        (field++)->bytes = std::span(at, field_spec.length);
        at += field_spec.length;
      }
    }
    offset_ += fixed_length_;
    return true;
  }
  filled_ = nullptr;
  for (const FieldSpec& field_spec : specs) {
    const std::size_t length = FieldLength(field_spec);
    if (body_.size() - offset_ < length) {
      throw MalformedDatagram("data record longer than its set");
    }
    *field++ = FlowField{.id = field_spec.id,
                         .enterprise = field_spec.enterprise,
                         .info = field_spec.info,
                         .bytes = body_.subspan(offset_, length)};
    offset_ += length;
  }
  return true;
}

std::size_t DataRecordReader::FieldLength(const FieldSpec& field_spec) {
  if (field_spec.length != kVariableLength) {
    return field_spec.length;
  }
  const auto require = [this](std::size_t bytes) {
    if (body_.size() - offset_ < bytes) {
      throw MalformedDatagram("data record longer than its set");
    }
  };
  require(1);
  std::size_t length = LoadBig8(body_, offset_);
  offset_ += 1;
  if (length == kLongLength) {
    require(2);
    length = LoadBig16(body_, offset_);
    offset_ += 2;
  }
  return length;
}

}  // namespace netflow
