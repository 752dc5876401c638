/*
 * Cuts one data set body into records by laying the template's fields over it, handing out spans
 * into the body instead of copies. The constructor finds out whether all records have one length;
 * Next then checks bounds once per record or, with variable-length fields, measures field by
 * field. The offset carries over between calls. The template is held by reference and the body as
 * a view, so both must outlive the reader, and the body must outlive the fields read.
 */
#include "netflow/ipfix/data_records.h"

#include "netflow/model/malformed_datagram.h"
#include "netflow/wire/wire_load.h"

namespace netflow {
namespace {

constexpr std::uint8_t kLongLength = 255;  // the length follows in the next two bytes

}  // namespace

DataRecordReader::DataRecordReader(const FlowTemplate& definition,
                                   std::span<const std::uint8_t> body)
    : definition_(definition), body_(body) {
  for (const FieldSpec& declared : definition.fields) {
    if (declared.length == kVariableLength) {
      // One variable-length field makes the sum meaningless; 0 sends every record down the
      // per-field path.
      fixed_length_ = 0;
      return;
    }
    fixed_length_ += declared.length;
  }
}

bool DataRecordReader::Next(std::vector<FlowField>& fields) {
  // A template of empty fields only has records of no bytes: none can be told apart.
  if (definition_.min_record_length == 0 ||
      body_.size() - offset_ < definition_.min_record_length) {
    fields.clear();
    return false;
  }
  const std::vector<FieldSpec>& declared_fields = definition_.fields;
  // Ids and infos repeat from record to record, so they are rewritten only for another buffer or
  // field count. This is judged before the resize, which may move the buffer.
  const bool refill =
      filled_ == nullptr || filled_ != fields.data() || fields.size() != declared_fields.size();
  fields.resize(declared_fields.size());  // filled in place: no capacity check per field
  FlowField* field = fields.data();
  if (fixed_length_ != 0 && body_.size() - offset_ >= fixed_length_) {
    // Records of fixed length: one check for the whole record, none per field; after the first,
    // only the bytes move.
    const std::uint8_t* at = body_.data() + offset_;
    if (refill) {
      for (const FieldSpec& declared : declared_fields) {
        *field++ = FlowField{.id = declared.id,
                             .enterprise = declared.enterprise,
                             .info = declared.info,
                             .bytes = std::span(at, declared.length)};
        at += declared.length;
      }
      filled_ = fields.data();
    } else {
      for (const FieldSpec& declared : declared_fields) {
        (field++)->bytes = std::span(at, declared.length);
        at += declared.length;
      }
    }
    offset_ += fixed_length_;
    return true;
  }
  filled_ = nullptr;
  for (const FieldSpec& declared : declared_fields) {
    const std::size_t length = FieldLength(declared);
    if (body_.size() - offset_ < length) {
      throw MalformedDatagram("data record longer than its set");
    }
    *field++ = FlowField{.id = declared.id,
                         .enterprise = declared.enterprise,
                         .info = declared.info,
                         .bytes = body_.subspan(offset_, length)};
    offset_ += length;
  }
  return true;
}

// Also moves the offset past the length prefix, so Next's own check concerns the value alone.
// Prefix 05 gives 5 and moves one byte; FF 01 2C gives 300 and moves three.
std::size_t DataRecordReader::FieldLength(const FieldSpec& declared) {
  if (declared.length != kVariableLength) {
    return declared.length;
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
