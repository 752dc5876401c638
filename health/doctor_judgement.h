#pragma once

#include "health/doctor_report.h"
#include "health/reception_facts.h"

namespace health {

// The checks and the verdict for what a watch gathered. Pure: no system call.
DoctorReport JudgeReception(const ReceptionFacts& facts);

}  // namespace health
