#include "report/json_all_fields.h"

#include <cctype>
#include <cstdint>
#include <span>
#include <utility>

#include "netflow/model/exporter_address.h"
#include "netflow/model/field_value.h"
#include "netflow/model/information_elements.h"
#include "report/flow_summary.h"
#include "report/json_record.h"
#include "text/decimal_text.h"
#include "text/json_text.h"

namespace netflow {
namespace {

// RFC 5103: the reverse direction of a biflow carries IANA elements under this enterprise.
constexpr std::uint32_t kReverseEnterprise = 29305;

// The element's description, or nullptr when neither the table nor a reverse element names it.
const ElementInfo* KnownInfo(const FlowField& field) {
  if (field.enterprise == 0) {
    return field.info;
  }
  return field.enterprise == kReverseEnterprise ? FindIanaElement(field.id) : nullptr;
}

void AppendKeyName(std::string& out, const FlowField& field, const ElementInfo* info) {
  if (info == nullptr) {
    if (field.enterprise != 0) {
      out += 'e';
      AppendDecimal(out, field.enterprise);
      out += '.';
    }
    AppendDecimal(out, field.id);
  } else if (field.enterprise == kReverseEnterprise) {
    out += "reverse";
    out += static_cast<char>(std::toupper(static_cast<unsigned char>(info->name.front())));
    out += info->name.substr(1);
  } else {
    out += info->name;
  }
}

// How many fields before `at` hold the same element.
std::size_t EarlierOccurrences(const FlowRecord& record, std::size_t at) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < at; ++i) {
    const FlowField& field = record.fields[i];
    count += field.id == record.fields[at].id && field.enterprise == record.fields[at].enterprise;
  }
  return count;
}

void AppendKey(std::string& out, const FlowRecord& record, std::size_t at,
               const ElementInfo* info) {
  out += ",\"";
  AppendKeyName(out, record.fields[at], info);
  if (const std::size_t earlier = EarlierOccurrences(record, at); earlier != 0) {
    out += '#';
    AppendDecimal(out, earlier + 1);
  }
  out += "\":";
}

void AppendString(std::string& out, std::span<const std::uint8_t> bytes) {
  std::size_t size = bytes.size();
  while (size != 0 && bytes[size - 1] == 0) {
    --size;
  }
  AppendJsonString(out, std::string_view(reinterpret_cast<const char*>(bytes.data()), size));
}

// Digits below the millisecond that the element's type carries.
std::size_t FractionDigits(const ElementInfo& info) {
  switch (info.type) {
    case ElementType::kMicroseconds:
      return 3;
    case ElementType::kNanoseconds:
      return 6;
    default:
      return 0;
  }
}

// The time text with `digits` more after its milliseconds. ISO texts hold the milliseconds as
// the three digits after their one '.'; the window's locale text has none, and gets none.
void AppendTime(std::string& out, std::int64_t utc_ns, std::size_t digits, TimeText& times) {
  const std::int64_t utc_ms = FloorMs(utc_ns);
  out += '"';
  const std::size_t begin = out.size();
  times.Append(out, utc_ms);
  const std::size_t dot = out.find('.', begin);
  if (digits != 0 && times.mode() != TimeMode::kLocale && dot != std::string::npos &&
      dot + 4 <= out.size()) {
    auto below_ms = static_cast<std::uint64_t>(utc_ns - utc_ms * 1'000'000);  // 0 to 999,999
    std::string fraction(6, '0');
    for (std::size_t i = 6; i-- != 0; below_ms /= 10) {
      fraction[i] = static_cast<char>('0' + below_ms % 10);
    }
    out.insert(dot + 4, fraction, 0, digits);
  }
  out += '"';
}

void AppendValue(std::string& out, const FlowField& field, const ElementInfo* info,
                 TimeText& times) {
  if (info == nullptr) {
    AppendJsonHex(out, field.bytes);
    return;
  }
  FlowField typed = field;
  typed.info = info;
  const FieldValue value = DecodeFieldValue(typed);
  switch (value.kind) {
    case FieldValue::Kind::kString:  // without the padding the default lines keep
      AppendString(out, value.bytes);
      break;
    case FieldValue::Kind::kTime:  // with the digits below the millisecond
      AppendTime(out, value.utc_ns, FractionDigits(*info), times);
      break;
    default:
      AppendJsonValue(out, value, times);
      break;
  }
}

}  // namespace

void AppendJsonAllFields(std::string& out, const FlowRecord& record, std::string_view head,
                         TimeText& times) {
  const std::int64_t receive_utc_ms = FloorMs(record.context->receive_utc_ns);
  out += "{\"time\":\"";
  times.Append(out, receive_utc_ms);
  out += '"';
  out += head;
  const FlowSpan flow = SpanOfFlow(record, nullptr);
  for (const auto& [key, moment] :
       {std::pair{",\"start\":\"", flow.start}, std::pair{",\"end\":\"", flow.end}}) {
    if (const auto utc_ms = moment.UtcMs(receive_utc_ms)) {
      out += key;
      times.Append(out, *utc_ms);
      out += '"';
    }
  }
  for (std::size_t i = 0; i < record.fields.size(); ++i) {
    const ElementInfo* info = KnownInfo(record.fields[i]);
    AppendKey(out, record, i, info);
    AppendValue(out, record.fields[i], info, times);
  }
  out += '}';
}

}  // namespace netflow
