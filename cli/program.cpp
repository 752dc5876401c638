#include "cli/program.h"

#include <unistd.h>

#include <clocale>
#include <exception>
#include <string_view>
#include <variant>
#include <vector>

#include "capture/udp/local_addresses.h"
#include "cli/check/check_command.h"
#include "cli/command_line/command_line.h"
#include "cli/doctor_command.h"
#include "cli/forward/datagram_forwarder.h"
#include "cli/listen/listen_command.h"
#include "cli/listen/listen_figures.h"
#include "cli/read/read_command.h"
#include "cli/send_command.h"
#include "posix/write_all.h"
#include "text/printable_text.h"

namespace cli {
namespace {

void Write(int fd, std::string_view text) noexcept {
  try {
    posix::WriteAll(fd, text);
  } catch (const std::exception&) {
    // Nowhere left to report to.
  }
}

// Messages carry names from the command line and the system (files, interfaces): escaped, so no
// name forges a line or sends a control sequence.
void Complain(std::string_view message) noexcept {
  std::string line = "ambrel: ";
  line += netflow::PrintableText(message);
  line += '\n';
  Write(STDERR_FILENO, line);
}

// A monitoring system reads the check's single line from standard output and its exit status.
int ReportCheck(const CheckVerdict& verdict) {
  Write(STDOUT_FILENO, netflow::PrintableText(verdict.line) + "\n");
  return static_cast<int>(verdict.status);
}

int Usage(const UsageError& error) {
  Complain(error.message);
  const std::string command = error.command.empty() ? "" : " " + error.command;
  Complain("run 'ambrel" + command + " --help' for usage");
  // A check that cannot run says UNKNOWN, not CRITICAL (which shares the status 2).
  if (error.command == "check") {
    return ReportCheck(UnknownCheck(error.message));
  }
  return kExitUsage;
}

int RunCommand(const ParsedCommandLine& parsed) {
  return std::visit(
      [](const auto& chosen) -> int {
        using Chosen = std::decay_t<decltype(chosen)>;
        // A summary that cannot be written is a failure: the exception ends in Complain.
        if constexpr (std::is_same_v<Chosen, InfoText>) {
          posix::WriteAll(STDOUT_FILENO, chosen.text);
          return kExitSuccess;
        } else if constexpr (std::is_same_v<Chosen, UsageError>) {
          return Usage(chosen);
        } else if constexpr (std::is_same_v<Chosen, ListenOptions>) {
          // Names resolved and sockets opened before anything is bound; outlives the figures,
          // whose metrics thread reads its counts.
          const std::unique_ptr<DatagramForwarder> forwarder = DatagramForwarder::ForListen(chosen);
          if (!chosen.stats_seconds && !chosen.metrics && !chosen.templates) {
            return RunListen(chosen, nullptr, forwarder.get());
          }
          ListenFigures figures(chosen, forwarder.get());
          return RunListen(chosen, &figures, forwarder.get());
        } else if constexpr (std::is_same_v<Chosen, ReadOptions>) {
          const ReadCounts counts = RunRead(chosen);
          Write(STDERR_FILENO, counts.closing);
          const std::string skipped = SkippedText(counts);
          if (!skipped.empty()) {
            Complain(skipped);
          }
          if (NothingDecodable(counts)) {
            Complain("no datagram could be decoded: every UDP frame was skipped");
            return kExitFailure;
          }
          return kExitSuccess;
        } else if constexpr (std::is_same_v<Chosen, CheckOptions>) {
          try {
            return ReportCheck(RunCheck(chosen));
          } catch (const std::exception& error) {
            return ReportCheck(UnknownCheck(error.what()));
          }
        } else if constexpr (std::is_same_v<Chosen, SendOptions>) {
          posix::WriteAll(STDOUT_FILENO, RunSend(chosen));
          return kExitSuccess;
        } else {
          return RunDoctor(chosen);
        }
      },
      parsed);
}

}  // namespace

int RunProgram(std::span<const std::string> args) noexcept {
  try {
    std::setlocale(LC_ALL, "");
    const std::vector<std::string> local = capture::LocalIPv4Addresses();
    return RunCommand(ParseCommandLine(args, local));
  } catch (const std::exception& error) {
    Complain(error.what());
  } catch (...) {
    Complain("unexpected failure");
  }
  return kExitFailure;
}

}  // namespace cli
