/*
 * Turns decoded flow records into self-contained copies that tests can compare as text. For each
 * record the sink copies the identifying values, computes a summary, and stores every field as a
 * name and a text, in record order. ValueText picks the text form by the decoded kind, falling
 * back to hex.
 */
#include "tests/support/record_collector.h"

#include "netflow/model/field_value.h"

namespace test_support {

std::string Hex(std::span<const std::uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  for (const std::uint8_t byte : bytes) {
    // High half first, so 0xAF gives "af" and each byte takes two digits.
    text += kDigits[byte >> 4];
    text += kDigits[byte & 0xF];
  }
  return text;
}

std::string ValueText(const netflow::FlowField& field) {
  using Kind = netflow::FieldValue::Kind;
  const netflow::FieldValue value = netflow::DecodeFieldValue(field);
  switch (value.kind) {
    case Kind::kUnsigned:
      return std::to_string(value.unsigned_value);
    case Kind::kFloat:
      // std::to_string writes six decimals: 1.5 becomes "1.500000", which is what a test must
      // expect.
      return std::to_string(value.float_value);
    case Kind::kAddress:
      return netflow::AddressText(value.address);
    case Kind::kString:
      return std::string(value.bytes.begin(), value.bytes.end());
    case Kind::kTime:
      return std::to_string(value.utc_ns);
    default:
      return Hex(value.bytes);
  }
}

// A linear search in field order, so when a name occurs twice the earlier one wins; later ones can
// be read from fields directly.
std::string CollectedRecord::Value(const std::string& name) const {
  for (const auto& [field_name, text] : fields) {
    if (field_name == name) {
      return text;
    }
  }
  return "<none>";
}

void RecordCollector::OnFlowRecord(const netflow::FlowRecord& record) {
  // The exporter, domain and times are reached through the context pointer, so they are copied by
  // value here instead of keeping the pointer.
  CollectedRecord collected{.version = record.context->version,
                            .exporter = record.context->exporter,
                            .domain = record.context->domain,
                            .template_id = record.template_id,
                            .receive_utc_ns = record.context->receive_utc_ns,
                            .fields = {},
                            .summary = netflow::SummarizeFlow(record)};
  for (const netflow::FlowField& field : record.fields) {
    collected.fields.emplace_back(netflow::ElementName(field.enterprise, field.id, field.info),
                                  ValueText(field));
  }
  records.push_back(std::move(collected));
}

}  // namespace test_support
