#pragma once

#include "doctor/doctor_report.h"
#include "doctor/reception_facts.h"

namespace doctor {

// The checks and the verdict for what a watch gathered. Pure: no system call.
DoctorReport JudgeReception(const ReceptionFacts& facts);

}  // namespace doctor
