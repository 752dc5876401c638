/*
 * Renders a finished report in two forms: lines for a terminal and one JSON object for programs.
 * Both go through the checks and the streams in the order the report holds them. They treat odd
 * bytes differently: the text form passes verdict and evidence through PrintableText, while the
 * JSON form leaves them to the serialiser. The export version has a readable name for the text and
 * a separate short key for the JSON.
 */
#include "doctor/doctor_output.h"

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

#include "netflow/model/exporter_address.h"
#include "text/printable_text.h"

namespace doctor {
namespace {

// The tags are all seven characters wide, including the space at the end, so the evidence starts
// in the same column on each check line.
std::string_view Tag(CheckStatus status) {
  switch (status) {
    case CheckStatus::kPass:
      return "[pass] ";
    case CheckStatus::kFail:
      return "[FAIL] ";
    case CheckStatus::kUnknown:
      break;
  }
  return "[ ?? ] ";
}

std::string_view VersionName(netflow::ExportVersion version) {
  switch (version) {
    case netflow::ExportVersion::kV5:
      return "v5";
    case netflow::ExportVersion::kV9:
      return "v9";
    case netflow::ExportVersion::kIpfix:
      return "IPFIX";
    case netflow::ExportVersion::kSflow5:
      break;
  }
  return "sFlow v5";
}

// The version as Prometheus and the JSON lines name it: "5", "9", "10", "sflow5".
std::string_view VersionNumber(netflow::ExportVersion version) {
  switch (version) {
    case netflow::ExportVersion::kV5:
      return "5";
    case netflow::ExportVersion::kV9:
      return "9";
    case netflow::ExportVersion::kIpfix:
      return "10";
    case netflow::ExportVersion::kSflow5:
      break;
  }
  return "sflow5";
}

// "  stream 192.0.2.7:2055 v9 domain 0: 3 datagrams, 90 records"
std::string StreamLine(const ArrivedStream& stream) {
  // Each count picks its own noun form: one datagram with 30 records reads "1 datagram, 30
  // records".
  return "  stream " + netflow::EndpointText(stream.sender) + " " +
         std::string(VersionName(stream.version)) + " domain " + std::to_string(stream.domain) +
         ": " + std::to_string(stream.datagrams) +
         (stream.datagrams == 1 ? " datagram, " : " datagrams, ") + std::to_string(stream.records) +
         (stream.records == 1 ? " record" : " records") + "\n";
}

}  // namespace

std::string DoctorText(const DoctorReport& report) {
  // Names from the system (processes, interfaces, users) may hold any byte: none may forge a
  // line or reach the terminal raw.
  std::string text = netflow::PrintableText(report.verdict) + "\n";
  for (const DoctorCheck& check : report.checks) {
    text += Tag(check.status);
    // The line end is added outside PrintableText, so line breaks are set here and not by the
    // evidence.
    text += netflow::PrintableText(check.evidence) + "\n";
  }
  for (const ArrivedStream& stream : report.streams) {
    text += StreamLine(stream);
  }
  if (report.more_streams) {
    text += "  and more streams\n";
  }
  return text;
}

std::string DoctorJson(const DoctorReport& report) {
  // Starting from array() makes an empty list come out as [], where a default-constructed value
  // would be written as null.
  nlohmann::ordered_json checks = nlohmann::ordered_json::array();
  for (const DoctorCheck& check : report.checks) {
    // The braces become an object because each inner pair starts with a string; the library would
    // turn other lists into arrays.
    checks.push_back({{"check", check.name},
                      {"status", CheckStatusName(check.status)},
                      {"evidence", check.evidence}});
  }
  nlohmann::ordered_json streams = nlohmann::ordered_json::array();
  for (const ArrivedStream& stream : report.streams) {
    streams.push_back({{"exporter", netflow::AddressText(stream.sender.address)},
                       {"port", stream.sender.port},
                       {"version", VersionNumber(stream.version)},
                       {"domain", stream.domain},
                       {"datagrams", stream.datagrams},
                       {"records", stream.records}});
  }
  // ordered_json keeps the keys in the order written here, whereas plain json sorts them by name.
  const nlohmann::ordered_json object = {{"verdict", report.verdict},
                                         {"cause", ReceptionCauseName(report.cause)},
                                         {"checks", checks},
                                         {"streams", streams},
                                         {"more_streams", report.more_streams}};
  // Texts from the system (program names) may hold any bytes: replace rather than throw.
  return object.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace doctor
