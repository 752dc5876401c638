#pragma once

#include <optional>
#include <string>
#include <vector>

#include "doctor/doctor_report.h"
#include "doctor/reception_facts.h"

namespace doctor {

// What is wrong with the templates of what reached the socket, each finding a sentence without
// its full stop; every wait counts, as the watch is short.
std::vector<std::string> TemplateFindings(const ReceptionFacts& facts);

// Check 9, "templates": only where the doctor decoded what reached its socket and some stream
// uses templates (v9, IPFIX).
std::optional<DoctorCheck> CheckTemplates(const ReceptionFacts& facts);

}  // namespace doctor
