#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "capture/udp/udp_server.h"
#include "doctor/doctor_report.h"
#include "doctor/reception_facts.h"

namespace doctor {

// The figures of a capture that this program already runs on the port, counted since it
// started. The doctor reads them at the start and at the end of its watch and uses the
// difference instead of binding the port itself.
struct CaptureFigures {
  std::uint64_t datagrams = 0;
  std::map<std::string, std::uint64_t> senders;  // dotted quad -> datagrams
  int receive_buffer_bytes = 0;                  // as SO_RCVBUF reports it; 0: not known
};
// Called on the doctor's thread; the capture must make its figures safe to read from there.
using CaptureFiguresSource = std::function<CaptureFigures()>;

struct DoctorRequest {
  std::string address = "0.0.0.0";  // dotted quad; "0.0.0.0" listens on every local address
  int port = 0;                     // 1..65535
  std::chrono::milliseconds watch = std::chrono::seconds(10);
  // What the doctor asks for when it binds the port itself: the capture's own size by default.
  int receive_buffer_bytes = capture::UdpServer::kReceiveBufferBytes;
  CaptureFiguresSource capture_figures;  // set while this program captures on the port
  // Readable once the caller wants the diagnosis to stop (see doctor_cancel.h); -1: never. Not
  // owned: it must outlive the call.
  int cancel_fd = -1;
  // Judge from packet sockets alone and bind nothing, as on a collector that holds the port.
  bool watch_only = false;
};

// Watches the port for request.watch and says why datagrams do or do not arrive. Blocks for the
// watch and up to a few seconds more for the firewall listings: a window runs it off its own
// thread. Throws std::invalid_argument when the address is not a dotted quad or the port is
// outside 1..65535, and DoctorCancelled soon after request.cancel_fd becomes readable: the port
// it bound and the programs it ran are gone by then.
DoctorReport RunDoctor(const DoctorRequest& request);

// The same, stopping before the judgement.
ReceptionFacts GatherReceptionFacts(const DoctorRequest& request);

}  // namespace doctor
