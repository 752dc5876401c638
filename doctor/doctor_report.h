#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "doctor/watch/arrived_stream.h"

namespace doctor {

enum class CheckStatus { kPass, kFail, kUnknown };

// One finding, with its evidence in one sentence.
struct DoctorCheck {
  std::string name;  // stable key: "address", "port", "socket", "no_ports", "packets", "drops",
                     // "rp_filter", "firewall"
  CheckStatus status = CheckStatus::kUnknown;
  std::string evidence;
};

// The most likely reason why nothing (or too little) arrives.
enum class ReceptionCause {
  kArrives,          // datagrams reach the socket: nothing to fix
  kAddressNotLocal,  // the chosen address is not this machine's
  kPortHeld,         // another program has the port
  kBufferOverflow,   // they arrive but the kernel drops some
  kOtherPort,        // the exporter sends to another port
  kOtherAddress,     // it sends to another local address than the one listened on
  kFirewall,         // a firewall rule drops them
  kReversePath,      // reverse-path filtering drops them
  kNothingArrives,   // nothing for this port reaches the machine
};

// The verdict first, then the checks in their fixed order, then what arrived stream by stream.
struct DoctorReport {
  ReceptionCause cause = ReceptionCause::kNothingArrives;
  std::string verdict;
  std::vector<DoctorCheck> checks;
  std::vector<ArrivedStream> streams{};
  bool more_streams{};
};

// "pass", "fail", "unknown".
std::string_view CheckStatusName(CheckStatus status);
// "arrives", "address_not_local", "port_held", ...
std::string_view ReceptionCauseName(ReceptionCause cause);

}  // namespace doctor
