#include "cli/doctor_command.h"

#include <unistd.h>

#include <chrono>
#include <exception>
#include <string>

#include "capture/watch/packet_socket.h"
#include "cli/output/stop_waiter.h"
#include "doctor/doctor.h"
#include "doctor/doctor_cancel.h"
#include "doctor/doctor_output.h"
#include "posix/write_all.h"
#include "text/printable_text.h"

namespace cli {
namespace {

int CouldNotLook(const std::exception& error) {
  posix::WriteAll(STDERR_FILENO, "ambrel: doctor: " + netflow::PrintableText(error.what()) + "\n");
  return kDoctorUnknown;
}

}  // namespace

int RunDoctor(const DoctorOptions& options) {
  if (options.watch && !capture::CanWatch()) {
    // Without the capability the watch would see nothing and blame the network.
    posix::WriteAll(
        STDERR_FILENO,
        "ambrel: " + capture::WatchNeedsCapabilityText(capture::OwnProgramPath()) + "\n");
    return kDoctorUnknown;
  }
  doctor::DoctorRequest request;
  request.watch_only = options.watch;
  request.address = options.bind;
  request.port = options.port;
  request.watch = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::duration<double>(options.seconds));
  doctor::DoctorReport report;
  StopWaiter stop;  // Ctrl-C or SIGTERM ends the watch and the firewall listings at once
  request.cancel_fd = stop.SignalFd();
  try {
    report = doctor::RunDoctor(request);
  } catch (const doctor::DoctorCancelled&) {
    // Taken off the signalfd, so unblocking it on the way out does not kill us after all.
    stop.WaitFor(std::chrono::milliseconds(0));
    posix::WriteAll(STDERR_FILENO, "ambrel: doctor: interrupted\n");
    return kDoctorUnknown;
  } catch (const std::exception& error) {
    return CouldNotLook(error);
  }
  try {
    posix::WriteAll(STDOUT_FILENO, options.format == DoctorFormat::kJson
                                       ? doctor::DoctorJson(report) + "\n"
                                       : doctor::DoctorText(report));
  } catch (const std::exception& error) {
    // A report nobody can read tells nothing: not "a cause was found".
    return CouldNotLook(error);
  }
  return report.cause == doctor::ReceptionCause::kArrives ? kDoctorArrives : kDoctorCause;
}

}  // namespace cli
