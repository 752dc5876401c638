#pragma once

#include <string>

#include "doctor/doctor_report.h"

namespace doctor {

// The verdict on the first line, then one line per check: "[pass] ...", "[FAIL] ...",
// "[ ?? ] ...". Every line ends with "\n".
std::string DoctorText(const DoctorReport& report);

// One JSON object on one line, without a line end:
// {"verdict":"...","cause":"port_held","checks":[{"check":"address","status":"pass",
// "evidence":"..."},...]}
std::string DoctorJson(const DoctorReport& report);

}  // namespace doctor
