/*
 * Appends flows and datagrams to a caller's string as comma-separated lines or as JSON objects,
 * without ending the line or clearing the string. A JSON record is put together from parts that
 * change at different rates: the receive time is written for each record, the
 * exporter-to-template-id part comes ready from JsonRecordHead, and the member keys come ready
 * from RecordLayout. Numbers and IPv4 addresses take a short path that writes straight into the
 * string; other values go through DecodeFieldValue and AppendJsonValue. The caller's TimeText is
 * handed down to whatever writes a time.
 */
#include "netflow/report_lines.h"

#include <charconv>
#include <cstring>

#include "netflow/decimal_text.h"
#include "netflow/field_value.h"
#include "netflow/ip_to_str.h"
#include "netflow/json_text.h"
#include "netflow/wire_load.h"

namespace netflow {
namespace {

// The first four bytes with the first in the least significant byte, as PutIPToStr reads them.
std::uint32_t WireOrderWord(std::span<const std::uint8_t> bytes) {
  return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
         static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

// Writes nothing when the moment has no UTC time, which leaves its column empty between the
// commas.
void AppendMoment(std::string& out, const FlowMoment& moment, std::int64_t receive_utc_ms,
                  TimeText& times) {
  if (const auto utc_ms = moment.UtcMs(receive_utc_ms)) {
    times.Append(out, *utc_ms);
  }
}

void AppendEndpoint(std::string& out, const FlowEndpoint& endpoint) {
  if (!endpoint.address) {
    return;
  }
  if (endpoint.address->is_ipv6) {
    AppendEndpointText(out, *endpoint.address, endpoint.port);
    return;
  }
  // "address:port" in one piece, as AppendEndpointText writes it.
  char text[kIPToStrMaxSize + 1 + 5];
  char* end = PutIPToStr(text, WireOrderWord(endpoint.address->bytes));
  *end++ = ':';
  // After the longest address and the colon there are five characters left, enough for 65535, so
  // the error code is not looked at.
  end = std::to_chars(end, text + sizeof text, endpoint.port).ptr;
  out.append(text, static_cast<std::size_t>(end - text));
}

// Two lowercase digits a byte: 00 1B 2C becomes "00:1b:2c". The length is the field's own and not
// fixed at six; no bytes give an empty string.
void AppendMac(std::string& out, std::span<const std::uint8_t> bytes) {
  constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i != 0) {
      out += ':';
    }
    out += kHex[bytes[i] >> 4];
    out += kHex[bytes[i] & 0xF];
  }
  out += '"';
}

// Addresses and times get their quotes here, because their writers produce the bare text that the
// CSV lines use too.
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
      AppendMac(out, value.bytes);
      break;
    case FieldValue::Kind::kString:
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

// Room PutShortMember may write into: the key's readable bytes, then a 64-bit number or an IPv4
// address in quotes.
constexpr std::size_t kShortMemberRoom = RecordLayout::kJsonKeyReadable + 20;
// Twenty characters cover both cases: the largest 64-bit number, 18446744073709551615, has 20
// digits, and the assert holds a quoted IPv4 address to the same room.
static_assert(20 >= kIPToStrMaxSize + 2);

// Most members are a number or an IPv4 address under a short key: written in one piece from the
// field's bytes at `at`, as DecodeFieldValue and the general writers would write them; returns
// the end. nullptr for any other, which is left to them. key is a RecordLayout's JsonKey.
char* PutShortMember(char* at, std::string_view key, const FlowField& field) {
  const std::size_t size = field.bytes.size();
  // A field without a known element is a number up to 8 bytes and raw bytes beyond. This has to
  // agree with DecodeFieldValue, or one field would read differently on the two paths.
  const ElementType type = field.info != nullptr ? field.info->type
                           : size <= 8           ? ElementType::kUnsigned
                                                 : ElementType::kBytes;
  // An empty field has no number and more than 8 bytes do not fit 64 bits, so both are left to the
  // general path.
  const bool is_number = type == ElementType::kUnsigned && size >= 1 && size <= 8;
  const bool is_ipv4 = type == ElementType::kIPv4 && size == 4;
  if (key.size() > RecordLayout::kJsonKeyReadable || (!is_number && !is_ipv4)) {
    return nullptr;
  }
  // The key is a RecordLayout's: so many bytes are readable, and a fixed-size copy is cheap.
  std::memcpy(at, key.data(), RecordLayout::kJsonKeyReadable);
  // The copy may have brought along bytes from past the key. The value starts right after the key
  // and overwrites them; what remains beyond the returned end is overwritten or cut off by the
  // caller.
  char* end = at + key.size();
  if (is_ipv4) {
    *end++ = '"';
    end = PutIPToStr(end, WireOrderWord(field.bytes));
    *end++ = '"';
    return end;
  }
  // The bytes 01 BB come out as 443.
  return std::to_chars(end, end + 20, BigUnsigned(field.bytes)).ptr;
}

// The record's members after the fixed ones. The room for every short member is made at once and
// written through a pointer, so a member costs no capacity check or copy of its own.
void AppendJsonMembers(std::string& out, const FlowRecord& record, const RecordLayout& layout,
                       TimeText& times) {
  const std::size_t count = record.fields.size();
  // An offset and not a pointer, as the appends and resizes below may move the string's storage.
  std::size_t end = out.size();
  out.resize(end + count * kShortMemberRoom);
  for (std::size_t i = 0; i < count; ++i) {
    const FlowField& field = record.fields[i];
    if (char* const written = PutShortMember(out.data() + end, layout.JsonKey(i), field)) {
      end = static_cast<std::size_t>(written - out.data());
      continue;
    }
    // The general writers append at the string's end, so the unused room has to go first. Room is
    // then made again for the members still to come: with 10 members and a text at index 3, for 6.
    out.resize(end);
    out += layout.JsonKey(i);
    AppendJsonValue(out, DecodeFieldValue(field), times);
    end = out.size();
    out.resize(end + (count - i - 1) * kShortMemberRoom);
  }
  // Without this cut the leftover room would stay in the output after the last member.
  out.resize(end);
}

// Writes no comma, as it is the first member of its object; AppendJsonUnsigned begins with one and
// so must follow another member.
void AppendJsonTime(std::string& out, std::string_view key, std::int64_t utc_ms, TimeText& times) {
  out += '"';
  out += key;
  out += "\":\"";
  times.Append(out, utc_ms);
  out += '"';
}

void AppendJsonUnsigned(std::string& out, std::string_view key, std::uint64_t value) {
  out += ",\"";
  out += key;
  out += "\":";
  AppendDecimal(out, value);
}

void AppendJsonExporter(std::string& out, const ExporterAddress& exporter) {
  out += "\"exporter\":\"";
  AppendAddressText(out, exporter.address);
  out += '"';
  AppendJsonUnsigned(out, "exporterPort", exporter.port);
}

}  // namespace

// The five commas are written whether or not the values are known, so the columns keep their
// places: with nothing but the receive time known, the line is that time and ",,,,,".
void AppendFlowLine(std::string& out, const FlowSummary& flow, std::int64_t receive_utc_ms,
                    TimeText& times) {
  times.Append(out, receive_utc_ms);
  out += ',';
  AppendMoment(out, flow.start, receive_utc_ms, times);
  out += ',';
  AppendMoment(out, flow.end, receive_utc_ms, times);
  out += ',';
  AppendEndpoint(out, flow.source);
  out += ',';
  AppendEndpoint(out, flow.destination);
  out += ',';
  if (flow.bytes) {
    AppendDecimal(out, *flow.bytes);
  }
}

void AppendPacketLine(std::string& out, std::int64_t receive_utc_ms, const DatagramSummary& summary,
                      std::uint64_t count, const IpAddress& peer, TimeText& times) {
  times.Append(out, receive_utc_ms);
  out += ',';
  if (summary.sflow) {
    out += kSflowVersionText;
  } else {
    AppendDecimal(out, summary.version);
  }
  out += ',';
  AppendDecimal(out, count);
  out += ',';
  AppendAddressText(out, peer);
}

namespace {

// sFlow's version is a text: its records are no NetFlow version's.
void AppendJsonVersion(std::string& out, bool sflow, std::uint16_t version) {
  if (sflow) {
    out += ",\"version\":\"";
    out += kSflowVersionText;
    out += '"';
  } else {
    AppendJsonUnsigned(out, "version", version);
  }
}

}  // namespace

// Builds the text anew only when a value in it differs from the previous record's, so a run of
// records of one template shares it. The view points into text_ and holds until a call that
// rebuilds it. A value added to the text must join the comparison too, or old text would be
// returned for a changed record.
std::string_view JsonRecordHead::For(const FlowRecord& record) {
  const ExportContext& context = *record.context;
  if (!text_.empty() && context.exporter == context_.exporter &&
      context.version == context_.version && context.sflow == context_.sflow &&
      context.domain == context_.domain && record.template_id == template_id_) {
    return text_;
  }
  context_.exporter = context.exporter;
  context_.version = context.version;
  context_.sflow = context.sflow;
  context_.domain = context.domain;
  template_id_ = record.template_id;
  text_.clear();
  text_ += ',';
  AppendJsonExporter(text_, context.exporter);
  AppendJsonVersion(text_, context.sflow, context.version);
  AppendJsonUnsigned(text_, "domain", context.domain);
  AppendJsonUnsigned(text_, "templateId", record.template_id);
  return text_;
}

// The head must come from JsonRecordHead::For for this same record, and the layout must match its
// fields, since keys are looked up by field index. Neither is checked here.
void AppendJsonRecord(std::string& out, const FlowRecord& record, const RecordLayout& layout,
                      std::string_view head, TimeText& times) {
  const std::int64_t receive_utc_ms = FloorMs(record.context->receive_utc_ns);
  out += '{';
  AppendJsonTime(out, "time", receive_utc_ms, times);
  out += head;
  const FlowSpan flow = SpanOfFlow(record, &layout);
  // Each key brings its comma and the opening quote of its value, so a moment without a UTC time
  // leaves nothing behind.
  for (const auto& [key, moment] :
       {std::pair{",\"start\":\"", flow.start}, std::pair{",\"end\":\"", flow.end}}) {
    if (const auto utc_ms = moment.UtcMs(receive_utc_ms)) {
      out += key;
      times.Append(out, *utc_ms);
      out += '"';
    }
  }
  AppendJsonMembers(out, record, layout, times);
  out += '}';
}

void AppendJsonPacket(std::string& out, std::int64_t receive_utc_ms, const ExporterAddress& peer,
                      const DatagramSummary& summary, std::uint64_t count, TimeText& times) {
  out += '{';
  AppendJsonTime(out, "time", receive_utc_ms, times);
  out += ',';
  AppendJsonExporter(out, peer);
  AppendJsonVersion(out, summary.sflow, summary.version);
  AppendJsonUnsigned(out, "count", count);
  out += summary.malformed ? ",\"malformed\":true}" : ",\"malformed\":false}";
}

}  // namespace netflow
