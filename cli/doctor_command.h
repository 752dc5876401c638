#pragma once

#include "cli/command_line/options.h"

namespace cli {

// The doctor's exit statuses: what a script needs to branch on.
inline constexpr int kDoctorArrives = 0;  // datagrams reach the socket
inline constexpr int kDoctorCause = 1;    // they do not, or not all; the verdict says why
inline constexpr int kDoctorUnknown = 3;  // the doctor could not look

// Watches the port and explains why exports do or do not arrive: prints the report on standard
// output as text or JSON and returns one of the statuses above. A doctor that cannot run says
// why on standard error and returns kDoctorUnknown.
int RunDoctor(const DoctorOptions& options);

}  // namespace cli
