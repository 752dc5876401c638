/*
 * Builds the JSON object of one record in a reused line buffer and returns a view of it. Write
 * puts the receive time, the head, the known start and end, and then the members. PutMembers
 * writes numbers, IPv4 addresses and times straight from the field bytes, and hands the rest to
 * PutOther, which has AppendJsonValue build the text in a reused string first. The write position
 * `at` passes from step to step, and only the one returned last may be written at, as making room
 * can change it.
 */
#include "report/json_record.h"

#include <cstring>

#include "netflow/model/field_value.h"
#include "netflow/wire/wire_load.h"
#include "text/decimal_text.h"
#include "text/ip_to_str.h"
#include "text/json_text.h"

namespace netflow {
namespace {

// Room a member written straight from its bytes may take: the key's readable bytes, then a 64-bit
// number or an IPv4 address in quotes.
constexpr std::size_t kShortMemberRoom = RecordLayout::kJsonKeyReadable + kDecimalMaxSize;
// One room size serves both kinds of short member, so an IPv4 address with its two quotes must fit
// where a number does.
static_assert(kDecimalMaxSize >= kIPToStrMaxSize + 2);

// The four bytes with the first in the least significant byte, as PutIPToStr reads them: on the
// little-endian hosts byte_order.h requires, a plain load.
std::uint32_t WireOrderWord(const std::uint8_t* bytes) {
  std::uint32_t word = 0;
  std::memcpy(&word, bytes, sizeof word);
  return word;
}

// The key is a RecordLayout's: so many bytes are readable, and a fixed-size copy is cheap.
char* PutKey(char* at, std::string_view key) {
  // Copies 64 bytes whatever the key's length but steps on by that length, so the next write
  // covers the surplus. A 9-byte key leaves 55 such bytes, which is why the room counts the full
  // 64 and longer keys must not come here.
  std::memcpy(at, key.data(), RecordLayout::kJsonKeyReadable);
  return at + key.size();
}

}  // namespace

void AppendJsonValue(std::string& out, const FieldValue& value, TimeText& times) {
  switch (value.kind) {
    case FieldValue::Kind::kUnsigned:
      AppendDecimal(out, value.unsigned_value);
      break;
    case FieldValue::Kind::kFloat:
      AppendJsonNumber(out, value.float_value);
      break;
    case FieldValue::Kind::kAddress:
      out += '"';
      AppendAddressText(out, value.address);
      out += '"';
      break;
    case FieldValue::Kind::kMac:
      AppendJsonMac(out, value.bytes);
      break;
    case FieldValue::Kind::kString:
      // The field goes in whole, with any NUL padding, which AppendJsonAllFields strips.
      AppendJsonString(out, std::string_view(reinterpret_cast<const char*>(value.bytes.data()),
                                             value.bytes.size()));
      break;
    case FieldValue::Kind::kBytes:
      AppendJsonHex(out, value.bytes);
      break;
    case FieldValue::Kind::kTime:
      out += '"';
      times.Append(out, FloorMs(value.utc_ns));
      out += '"';
      break;
  }
}

inline char* JsonRecordWriter::PutMoment(char* at, std::string_view key, const FlowMoment& moment,
                                         std::int64_t receive_utc_ms, TimeText& times) {
  // An unknown moment leaves out the key as well, so the object stays valid. The key already opens
  // the quote that is closed here.
  if (const auto utc_ms = moment.UtcMs(receive_utc_ms)) {
    at = line_.Put(at, key);
    at = times.Put(line_, at, *utc_ms);
    at = line_.Put(at, "\"");
  }
  return at;
}

std::string_view JsonRecordWriter::Write(const FlowRecord& record, const RecordLayout& layout,
                                         std::string_view head, const FlowSpan& span,
                                         TimeText& times) {
  const std::int64_t receive_utc_ms = FloorMs(record.context->receive_utc_ns);
  constexpr std::string_view kTime = "{\"time\":\"";
  char* at = line_.Put(line_.Start(0), kTime);
  at = times.Put(line_, at, receive_utc_ms);
  at = line_.Put(at, "\"");
  // The head and each member bring their own leading comma, so what follows the time needs no
  // separator.
  at = line_.Put(at, head);
  at = PutMoment(at, ",\"start\":\"", span.start, receive_utc_ms, times);
  at = PutMoment(at, ",\"end\":\"", span.end, receive_utc_ms, times);
  at = PutMembers(at, record, layout, times);
  at = line_.Put(at, "}");
  return line_.Line(at);
}

// Room for every short member is made at once, so such a member costs no check of its own.
char* JsonRecordWriter::PutMembers(char* at, const FlowRecord& record, const RecordLayout& layout,
                                   TimeText& times) {
  const std::size_t count = record.fields.size();
  at = line_.Room(at, count * kShortMemberRoom);
  for (std::size_t i = 0; i < count; ++i) {
    const FlowField& field = record.fields.data()[i];
    const std::string_view key = layout.JsonKey(i);
    const std::size_t size = field.bytes.size();
    // In the cases below, `continue` means the member is complete; `break` leads to PutOther with
    // nothing of it written yet.
    switch (layout.JsonKind(i)) {
      case JsonValueKind::kNumber:
        // An empty field or one above 8 bytes is no 64-bit number and goes the general way.
        if (size >= 1 && size <= 8) {
          at = PutDecimal(PutKey(at, key), BigUnsigned(field.bytes));
          continue;
        }
        break;
      case JsonValueKind::kIPv4:
        if (size == 4) {
          at = PutKey(at, key);
          *at++ = '"';
          at = PutIPToStr(at, WireOrderWord(field.bytes.data()));
          *at++ = '"';
          continue;
        }
        break;
      case JsonValueKind::kTime:
        // Decoded before the key is put, so a field that gives no time leaves no half-written
        // member behind.
        if (const auto utc_ns = TimeOf(field)) {
          at = PutKey(at, key);
          *at++ = '"';
          at = times.Put(line_, at, FloorMs(*utc_ns));
          // The time text is not counted in kShortMemberRoom, so room is made again: one byte for
          // the quote, then the members still to come. With 5 fields and i at 2, that is 2
          // members.
          at = line_.Room(at, 1 + (count - i - 1) * kShortMemberRoom);
          *at++ = '"';
          continue;
        }
        break;
      default:
        break;
    }
    at = PutOther(at, key, field, times);
    // PutOther's text can be longer than a short member, so the room for the remaining ones is
    // renewed.
    at = line_.Room(at, (count - i - 1) * kShortMemberRoom);
  }
  return at;
}

char* JsonRecordWriter::PutOther(char* at, std::string_view key, const FlowField& field,
                                 TimeText& times) {
  at = line_.Put(at, key);
  value_.clear();
  AppendJsonValue(value_, DecodeFieldValue(field), times);
  return line_.Put(at, value_);
}

}  // namespace netflow
