/*
 * Writes the comma-separated lines of flows and datagrams, and the JSON of datagrams with the head
 * that JSON flow lines share. PutFlowLine works in a LineBuffer, straight from the record's
 * fields, while the packet functions append to a string. JsonRecordHead keeps its text between
 * records and rebuilds it only when a value printed in it changes.
 */
#include "report/report_lines.h"

#include <cstring>

#include "text/decimal_text.h"
#include "text/ip_to_str.h"
#include "text/json_text.h"

namespace netflow {
namespace {

// An unknown moment writes nothing, which leaves its column empty between the commas, so later
// columns keep their places.
char* PutMoment(LineBuffer& line, char* at, const FlowMoment& moment, std::int64_t receive_utc_ms,
                TimeText& times) {
  if (const auto utc_ms = moment.UtcMs(receive_utc_ms)) {
    return times.Put(line, at, *utc_ms);
  }
  return at;
}

// "address:port", as PutEndpointText writes it; nothing without an address.
char* PutEndpoint(char* at, const FlowField* address, std::uint16_t port) {
  if (address == nullptr) {
    return at;
  }
  // The field must hold 4 or 16 bytes, as AddressFieldOf ensures: whatever is not 4 long is copied
  // as a full IPv6 address.
  if (address->bytes.size() == 4) {
    std::uint32_t word = 0;  // first octet lowest, as PutIPToStr reads it on a little-endian host
    std::memcpy(&word, address->bytes.data(), sizeof word);
    at = PutIPToStr(at, word);
    *at++ = ':';
    return PutDecimal(at, port);
  }
  IpAddress v6{.is_ipv6 = true, .bytes = {}};
  std::memcpy(v6.bytes.data(), address->bytes.data(), v6.bytes.size());
  return PutEndpointText(at, v6, port);
}

// Writes no leading comma, as it makes the first member of the object.
void AppendJsonTime(std::string& out, std::string_view key, std::int64_t utc_ms, TimeText& times) {
  out += '"';
  out += key;
  out += "\":\"";
  times.Append(out, utc_ms);
  out += '"';
}

// Starts with a comma, so it must follow another member.
void AppendJsonUnsigned(std::string& out, std::string_view key, std::uint64_t value) {
  out += ",\"";
  out += key;
  out += "\":";
  AppendDecimal(out, value);
}

// Leaves the comma before it to the caller, but AppendJsonUnsigned brings the one between address
// and port.
void AppendJsonExporter(std::string& out, const ExporterAddress& exporter) {
  out += "\"exporter\":\"";
  AppendAddressText(out, exporter.address);
  out += '"';
  AppendJsonUnsigned(out, "exporterPort", exporter.port);
}

}  // namespace

char* PutFlowLine(LineBuffer& line, const FlowLineFields& flow, std::int64_t receive_utc_ms,
                  TimeText& times) {
  char* at = times.Put(line, line.Start(0), receive_utc_ms);
  at = line.Put(at, ",");
  at = PutMoment(line, at, flow.span.start, receive_utc_ms, times);
  at = line.Put(at, ",");
  at = PutMoment(line, at, flow.span.end, receive_utc_ms, times);
  // The writes from here on check nothing, so this one reservation must cover them all: three
  // commas, two endpoints and a number. A column added below needs its size added here.
  at = line.Room(at, 3 + 2 * kEndpointTextMaxSize + kDecimalMaxSize);
  *at++ = ',';
  at = PutEndpoint(at, flow.source_address, flow.source_port);
  *at++ = ',';
  at = PutEndpoint(at, flow.destination_address, flow.destination_port);
  *at++ = ',';
  // Without a count the line ends in its last comma, an empty column; a count of 0 is written as
  // 0.
  return flow.bytes ? PutDecimal(at, *flow.bytes) : at;
}

// The columns are receive time, version, count and peer. The caller adds whatever ends the line.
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

std::string_view JsonRecordHead::For(const FlowRecord& record) {
  const ExportContext& context = *record.context;
  // An empty text means nothing has been built yet; without that test, a first record that
  // happened to equal the initial values would get an empty head.
  if (!text_.empty() && context.exporter == context_.exporter &&
      context.version == context_.version && context.sflow == context_.sflow &&
      context.domain == context_.domain && record.template_id == template_id_) {
    return text_;
  }
  // Just the values the head prints are kept for comparison, so the rest of context_ says nothing
  // about the last record. A value added to the text must also be stored here and compared above,
  // or a stale head would be returned.
  context_.exporter = context.exporter;
  context_.version = context.version;
  context_.sflow = context.sflow;
  context_.domain = context.domain;
  template_id_ = record.template_id;
  text_.clear();
  // The leading comma lets JsonRecordWriter::Write and AppendJsonAllFields put the head right
  // after the time member.
  text_ += ',';
  AppendJsonExporter(text_, context.exporter);
  AppendJsonVersion(text_, context.sflow, context.version);
  AppendJsonUnsigned(text_, "domain", context.domain);
  AppendJsonUnsigned(text_, "templateId", record.template_id);
  return text_;
}

void AppendJsonPacket(std::string& out, std::int64_t receive_utc_ms, const ExporterAddress& peer,
                      const DatagramSummary& summary, std::uint64_t count, TimeText& times) {
  out += '{';
  AppendJsonTime(out, "time", receive_utc_ms, times);
  out += ',';
  AppendJsonExporter(out, peer);
  AppendJsonVersion(out, summary.sflow, summary.version);
  AppendJsonUnsigned(out, "count", count);
  // Each of the two texts also closes the object.
  out += summary.malformed ? ",\"malformed\":true}" : ",\"malformed\":false}";
}

}  // namespace netflow
