#include "doctor/doctor_output.h"

#include <nlohmann/json.hpp>

#include "netflow/printable_text.h"

namespace doctor {
namespace {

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

}  // namespace

std::string DoctorText(const DoctorReport& report) {
  // Names from the system (processes, interfaces, users) may hold any byte: none may forge a
  // line or reach the terminal raw.
  std::string text = netflow::PrintableText(report.verdict) + "\n";
  for (const DoctorCheck& check : report.checks) {
    text += Tag(check.status);
    text += netflow::PrintableText(check.evidence) + "\n";
  }
  return text;
}

std::string DoctorJson(const DoctorReport& report) {
  nlohmann::ordered_json checks = nlohmann::ordered_json::array();
  for (const DoctorCheck& check : report.checks) {
    checks.push_back({{"check", check.name},
                      {"status", CheckStatusName(check.status)},
                      {"evidence", check.evidence}});
  }
  const nlohmann::ordered_json object = {
      {"verdict", report.verdict}, {"cause", ReceptionCauseName(report.cause)}, {"checks", checks}};
  // Texts from the system (program names) may hold any bytes: replace rather than throw.
  return object.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace doctor
