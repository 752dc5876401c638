#include "cli/doctor_command.h"

#include <stdexcept>

namespace cli {

int RunDoctor(const DoctorOptions&) {
  throw std::runtime_error("doctor is not built into this ambrel yet");
}

}  // namespace cli
