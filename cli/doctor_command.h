#pragma once

#include "cli/options.h"

namespace cli {

// Watches the port and explains why exports do not arrive; returns the exit status. The
// diagnosis itself comes from health/ once it is built in; until then this throws
// std::runtime_error saying so.
int RunDoctor(const DoctorOptions& options);

}  // namespace cli
