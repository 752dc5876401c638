/*
 * Maps the report's two enums to fixed lower-case words, which the JSON output uses as values, so
 * a changed word changes what its readers get.
 */
#include "doctor/doctor_report.h"

namespace doctor {

std::string_view CheckStatusName(CheckStatus status) {
  switch (status) {
    case CheckStatus::kPass:
      return "pass";
    case CheckStatus::kFail:
      return "fail";
    // The last enumerator leaves the switch for the return below. With no default label, compilers
    // can warn when a new enumerator is not handled.
    case CheckStatus::kUnknown:
      break;
  }
  return "unknown";
}

std::string_view ReceptionCauseName(ReceptionCause cause) {
  switch (cause) {
    case ReceptionCause::kArrives:
      return "arrives";
    case ReceptionCause::kAddressNotLocal:
      return "address_not_local";
    case ReceptionCause::kPortHeld:
      return "port_held";
    case ReceptionCause::kBufferOverflow:
      return "buffer_overflow";
    case ReceptionCause::kOtherPort:
      return "other_port";
    case ReceptionCause::kOtherAddress:
      return "other_address";
    case ReceptionCause::kFirewall:
      return "firewall";
    case ReceptionCause::kReversePath:
      return "reverse_path";
    case ReceptionCause::kNothingArrives:
      break;
  }
  return "nothing_arrives";
}

}  // namespace doctor
