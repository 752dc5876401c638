#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "netflow/model/flow_record.h"
#include "netflow/model/flow_template.h"

namespace netflow {

// Reads the records of one data set body by its template, one at a time.
class DataRecordReader {
 public:
  DataRecordReader(const FlowTemplate& definition, std::span<const std::uint8_t> body);

  // Replaces `fields` with the next record's. False when the set holds no further record: bytes
  // fewer than the template's shortest record are padding. Throws MalformedDatagram when a
  // variable-length field runs past the end of the set. Fields as the last call left them, in
  // the same vector, have only their bytes moved on.
  bool Next(std::vector<FlowField>& fields);

 private:
  std::size_t FieldLength(const FieldSpec& declared);

  const FlowTemplate& definition_;
  std::span<const std::uint8_t> body_;
  std::size_t offset_ = 0;
  // The length of every record when no field is of variable length, else 0.
  std::size_t fixed_length_ = 0;
  const FlowField* filled_ = nullptr;  // the fields the last call filled, if any
};

}  // namespace netflow
