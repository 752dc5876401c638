#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "tools/big_endian_writer.h"

// The parts NetFlow v9 and IPFIX share: a template of (field type, length) pairs, and sets that
// start with an ID and their own length.
namespace nf5 {

struct TemplateField {
  std::uint16_t type;  // v9 field type or IPFIX information element
  std::uint16_t length;
};

constexpr std::size_t RecordBytes(std::span<const TemplateField> fields) {
  std::size_t total = 0;
  for (const TemplateField& field : fields) {
    total += field.length;
  }
  return total;
}

constexpr std::size_t TemplateSetBytes(std::size_t field_count) {
  return 4 + 4 + 4 * field_count;
}

// One template set (v9 flowset ID 0, IPFIX set ID 2) holding one template.
inline void WriteTemplateSet(BigEndianWriter& w, std::uint16_t set_id, std::uint16_t template_id,
                             std::span<const TemplateField> fields) {
  w.U16(set_id);
  w.U16(static_cast<std::uint16_t>(TemplateSetBytes(fields.size())));
  w.U16(template_id);
  w.U16(static_cast<std::uint16_t>(fields.size()));
  for (const TemplateField& field : fields) {
    w.U16(field.type);
    w.U16(field.length);
  }
}

// One data set of `template_id`: write_records writes the records; the set's length is filled in
// afterwards, padding to four bytes first when asked.
template <typename WriteRecords>
void WriteDataSet(BigEndianWriter& w, std::uint16_t template_id, bool pad_to_4,
                  WriteRecords write_records) {
  const std::size_t set_start = w.Size();
  w.U16(template_id);
  w.U16(0);
  write_records();
  if (pad_to_4) {
    w.PadTo4();
  }
  w.Patch16(set_start + 2, static_cast<std::uint16_t>(w.Size() - set_start));
}

}  // namespace nf5
