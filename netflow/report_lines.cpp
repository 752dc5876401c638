#include "netflow/report_lines.h"

#include "netflow/decimal_text.h"
#include "netflow/field_value.h"
#include "netflow/json_text.h"

namespace netflow {
namespace {

void AppendMoment(std::string& out, const FlowMoment& moment, std::int64_t receive_utc_ms,
                  TimeText& times) {
  if (const auto utc_ms = moment.UtcMs(receive_utc_ms)) {
    times.Append(out, *utc_ms);
  }
}

void AppendEndpoint(std::string& out, const FlowEndpoint& endpoint) {
  if (endpoint.address) {
    AppendEndpointText(out, *endpoint.address, endpoint.port);
  }
}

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

void AppendPacketLine(std::string& out, std::int64_t receive_utc_ms, std::uint16_t version,
                      std::uint64_t count, const IpAddress& peer, TimeText& times) {
  times.Append(out, receive_utc_ms);
  out += ',';
  AppendDecimal(out, version);
  out += ',';
  AppendDecimal(out, count);
  out += ',';
  AppendAddressText(out, peer);
}

void AppendJsonRecord(std::string& out, const FlowRecord& record, TimeText& times) {
  const ExportContext& context = *record.context;
  const std::int64_t receive_utc_ms = FloorMs(context.receive_utc_ns);
  out += '{';
  AppendJsonTime(out, "time", receive_utc_ms, times);
  out += ',';
  AppendJsonExporter(out, context.exporter);
  AppendJsonUnsigned(out, "version", context.version);
  AppendJsonUnsigned(out, "domain", context.domain);
  AppendJsonUnsigned(out, "templateId", record.template_id);
  const FlowSummary flow = SummarizeFlow(record);
  for (const auto& [key, moment] : {std::pair{"start", flow.start}, std::pair{"end", flow.end}}) {
    if (const auto utc_ms = moment.UtcMs(receive_utc_ms)) {
      out += ',';
      AppendJsonTime(out, key, *utc_ms, times);
    }
  }
  for (const FlowField& field : record.fields) {
    out += ',';
    AppendJsonString(out, ElementName(field.enterprise, field.id, field.info));
    out += ':';
    AppendJsonValue(out, DecodeFieldValue(field), times);
  }
  out += '}';
}

void AppendJsonPacket(std::string& out, std::int64_t receive_utc_ms, const ExporterAddress& peer,
                      const DatagramSummary& summary, std::uint64_t count, TimeText& times) {
  out += '{';
  AppendJsonTime(out, "time", receive_utc_ms, times);
  out += ',';
  AppendJsonExporter(out, peer);
  AppendJsonUnsigned(out, "version", summary.version);
  AppendJsonUnsigned(out, "count", count);
  out += summary.malformed ? ",\"malformed\":true}" : ",\"malformed\":false}";
}

}  // namespace netflow
