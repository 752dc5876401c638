/*
 * Turns the facts gathered during one watch into a report: a verdict with its cause, and a list of
 * checks that carry their evidence. JudgeReception goes over the same read-only facts twice. The
 * Check functions judge one aspect each and do not influence one another's result list, while
 * Decide walks from the most basic obstacle to the vaguest explanation and stops at the first that
 * applies. Both passes share helpers such as TrafficToListened, DropsFail and FirewallBlockers, so
 * a check and the verdict rest on the same tests. No state is kept between calls.
 */
#include "doctor/doctor_judgement.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "doctor/doctor_texts.h"
#include "doctor/template_check.h"

namespace doctor {
namespace {

using texts::Count;

DoctorCheck Pass(std::string name, std::string evidence) {
  return {std::move(name), CheckStatus::kPass, std::move(evidence)};
}
DoctorCheck Fail(std::string name, std::string evidence) {
  return {std::move(name), CheckStatus::kFail, std::move(evidence)};
}
DoctorCheck Unknown(std::string name, std::string evidence) {
  return {std::move(name), CheckStatus::kUnknown, std::move(evidence)};
}

// INADDR_ANY is 0, so the comparison holds in either byte order. When it is true,
// TrafficToListened and MisdirectedExport stop comparing destination addresses.
bool ListensOnAll(const ReceptionFacts& facts) {
  return facts.address.s_addr == INADDR_ANY;
}

std::string ListenedText(const ReceptionFacts& facts) {
  return texts::Endpoint(facts.address, facts.port);
}

// --- 1: the address -------------------------------------------------------------------------

std::optional<InterfaceAddress> OwnerOfAddress(const ReceptionFacts& facts) {
  // The optional is dereferenced untested, so callers must first make sure that interfaces is set.
  // The first entry with the address wins, even if a later interface carries the same address.
  for (const InterfaceAddress& entry : *facts.interfaces) {
    if (entry.address.s_addr == facts.address.s_addr) {
      return entry;
    }
  }
  return std::nullopt;
}

DoctorCheck CheckAddress(const ReceptionFacts& facts) {
  if (!facts.interfaces) {
    return Unknown("address", "The machine's addresses could not be listed.");
  }
  const std::string listing = texts::Interfaces(*facts.interfaces);
  // The wildcard has to be settled before the owner lookup: it is not the address of an interface,
  // so the lookup would end in a failure.
  if (ListensOnAll(facts)) {
    return Pass("address", "0.0.0.0 listens on every address of this machine: " + listing + ".");
  }
  const std::string address = texts::Address(facts.address);
  const std::optional<InterfaceAddress> owner = OwnerOfAddress(facts);
  if (!owner) {
    return Fail("address",
                address + " is not an address of this machine, which has " + listing + ".");
  }
  // An address on a downed interface fails as well, so AddressFails covers this case and Decide
  // then reports it under kAddressNotLocal.
  if (!owner->up) {
    return Fail("address", address + " belongs to " + owner->interface + ", which is down.");
  }
  return Pass("address",
              address + " is the address of " + owner->interface + " (all: " + listing + ").");
}

// Runs the whole check and keeps only its status. A list of addresses that could not be read gives
// kUnknown, which does not count as a failure here.
bool AddressFails(const ReceptionFacts& facts) {
  return CheckAddress(facts).status == CheckStatus::kFail;
}

// --- 2: the port ----------------------------------------------------------------------------

DoctorCheck CheckPort(const ReceptionFacts& facts) {
  const std::string port = "Port " + std::to_string(facts.port);
  // A bad address already explains why there is no socket, so the port is left unknown instead of
  // adding a second failure with the same root.
  if (facts.interfaces && AddressFails(facts)) {
    return Unknown("port", port + " was not tried, since the address cannot be bound.");
  }
  // Holders are looked at before the program's own capture. With both present this check fails,
  // while Decide passes over its port verdicts and goes on to what the watch saw.
  if (!facts.other_holders.empty()) {
    // A packet socket sees datagrams without binding the port, so another holder is no obstacle to
    // this kind of watch.
    if (facts.watch_only) {
      return Pass("port", port + " is held by " + DescribeHolders(facts.other_holders) +
                              "; the doctor watched it through a packet socket.");
    }
    return Fail("port", port + " is held by " + DescribeHolders(facts.other_holders) +
                            ", which takes the datagrams.");
  }
  if (facts.capture_in_process) {
    return Pass("port", port + " is held by this program's own capture.");
  }
  if (facts.doctor_bound) {
    return Pass("port", port + " was free, and the doctor bound it for the watch.");
  }
  if (facts.watch_only) {
    return Unknown("port", port + " was watched through a packet socket, not bound.");
  }
  return Fail("port", port + " could not be bound, and no socket on it is visible to this user.");
}

// True when the port was neither captured, bound nor watched through a packet socket. It ignores
// other_holders, so it also covers a bind that failed with no visible holder.
bool PortHeld(const ReceptionFacts& facts) {
  return !facts.capture_in_process && !facts.doctor_bound && !facts.watch_only;
}

// --- 3: the socket --------------------------------------------------------------------------

DoctorCheck CheckSocket(const ReceptionFacts& facts) {
  const std::string during = " in " + texts::Seconds(facts.watch);
  // This has to come before the count is read: without a watched socket the count of 0 says
  // nothing, and would otherwise be reported as a failure.
  if (!facts.socket_watched) {
    return Unknown("socket", "The port is not ours to watch, so what reaches it is not known.");
  }
  if (facts.socket_datagrams == 0) {
    return Fail("socket", "No datagram reached " + ListenedText(facts) + during + ".");
  }
  return Pass("socket", Count(facts.socket_datagrams, "datagram") + " reached " +
                            ListenedText(facts) + during + ", from " +
                            texts::Senders(facts.socket_senders) +
                            (facts.more_socket_senders ? " and more senders" : "") + ".");
}

// --- 4: datagrams to ports nobody listens on ------------------------------------------------

DoctorCheck CheckNoPorts(const ReceptionFacts& facts) {
  // An unset counter means that there was no reading, whereas 0 is a real reading and passes.
  if (!facts.no_ports) {
    return Unknown("no_ports", "The UDP counters of /proc/net/snmp could not be read.");
  }
  if (*facts.no_ports == 0) {
    return Pass("no_ports", "No datagram arrived for a UDP port that nobody listens on.");
  }
  return Fail("no_ports", Count(*facts.no_ports, "datagram") +
                              " arrived for UDP ports that nobody listens on (NoPorts) in " +
                              texts::Seconds(facts.watch) + ".");
}

// --- 5: the packet socket -------------------------------------------------------------------

bool IsExport(const UdpTraffic& traffic) {
  return traffic.format != ExportFormat::kUnknown;
}

// Exports seen on the wire that went to another port, or to another local address.
std::optional<UdpTraffic> MisdirectedExport(const ReceptionFacts& facts) {
  for (const UdpTraffic& traffic : facts.busiest_traffic) {
    const bool other_port = traffic.destination_port != facts.port;
    const bool other_address =
        !ListensOnAll(facts) && traffic.destination.s_addr != facts.address.s_addr;
    if (IsExport(traffic) && (other_port || other_address)) {
      return traffic;
    }
  }
  return std::nullopt;
}

// Datagrams on the wire to the very address and port listened on.
std::vector<UdpTraffic> TrafficToListened(const ReceptionFacts& facts) {
  std::vector<UdpTraffic> found;
  for (const UdpTraffic& traffic : facts.traffic_to_port) {
    // Only the address is compared here; the port is not tested again for entries of
    // traffic_to_port.
    if (ListensOnAll(facts) || traffic.destination.s_addr == facts.address.s_addr) {
      found.push_back(traffic);
    }
  }
  return found;
}

std::string TrafficListing(const std::vector<UdpTraffic>& traffic, const in_addr& listened) {
  std::vector<std::string> items;
  for (const UdpTraffic& entry : traffic) {
    items.push_back(texts::Traffic(entry, listened));
  }
  return texts::Listing(items);
}

DoctorCheck CheckPackets(const ReceptionFacts& facts) {
  // An empty traffic list means something only if packets were watched, so the missing permission
  // is reported before the lists are read.
  if (!facts.packets_watched) {
    const std::string program = facts.program_path.empty() ? "<program>" : facts.program_path;
    return Unknown("packets",
                   "Watching incoming packets needs root or CAP_NET_RAW: run as root, "
                   "or grant it with \"setcap cap_net_raw+ep " +
                       program + "\".");
  }
  const std::vector<UdpTraffic> to_listened = TrafficToListened(facts);
  if (!to_listened.empty()) {
    return Pass("packets", TrafficListing(to_listened, facts.address) + ".");
  }
  // Only a recognised export format counts as misdirected. Other UDP traffic shows up at most in
  // the listing of the busiest below.
  if (const std::optional<UdpTraffic> elsewhere = MisdirectedExport(facts)) {
    return Fail("packets", texts::Traffic(*elsewhere, facts.address) + "; you listen on " +
                               ListenedText(facts) + ".");
  }
  std::string evidence = "No UDP datagram for " + ListenedText(facts) + " came in on any interface";
  if (!facts.busiest_traffic.empty()) {
    evidence += "; busiest: " + TrafficListing(facts.busiest_traffic, facts.address);
  }
  return Fail("packets", evidence + ".");
}

// --- 6: drops -------------------------------------------------------------------------------

std::string BufferText(const ReceptionFacts& facts) {
  // Linux doubles the size asked for and getsockopt reports the doubled figure: halved, it
  // compares with what was asked and with net.core.rmem_max.
  std::string text = "receive buffer ";
  // A figure of 0 or less stands for a size that was not obtained. A reported 425984, for example,
  // is shown as 212992 bytes granted.
  text += facts.receive_buffer_granted > 0
              ? std::to_string(facts.receive_buffer_granted / 2) + " bytes granted"
              : "size not known";
  if (facts.receive_buffer_asked > 0) {
    text += " for " + std::to_string(facts.receive_buffer_asked) + " asked";
  }
  if (facts.rmem_max) {
    text += ", net.core.rmem_max " + std::to_string(*facts.rmem_max);
  }
  return text;
}

// An unread counter and a counter of 0 both give 0 here, so code that must tell them apart tests
// socket_drops itself.
std::uint64_t SocketDrops(const ReceptionFacts& facts) {
  return facts.socket_drops.value_or(0);
}

// Host-wide buffer errors count only when the socket's own figure is not known.
bool DropsFail(const ReceptionFacts& facts) {
  // With socket_drops at 0 and 7 host-wide errors the result is false, since the losses hit other
  // sockets. With socket_drops unset, the same 7 errors make it true.
  return SocketDrops(facts) > 0 ||
         (!facts.socket_drops && facts.receive_buffer_errors.value_or(0) > 0);
}

DoctorCheck CheckDrops(const ReceptionFacts& facts) {
  const std::string buffer = BufferText(facts);
  if (SocketDrops(facts) > 0) {
    return Fail("drops", "The kernel dropped " + Count(SocketDrops(facts), "datagram") +
                             " for the socket because its receive buffer was full (" + buffer +
                             ").");
  }
  // SocketDrops is 0 at this point, so DropsFail can only be true through its host-wide half. That
  // guarantees that receive_buffer_errors is set before it is dereferenced.
  if (DropsFail(facts)) {
    return Fail("drops", "The kernel dropped " + Count(*facts.receive_buffer_errors, "datagram") +
                             " for full receive buffers (RcvbufErrors; " + buffer + ").");
  }
  if (!facts.socket_drops && !facts.receive_buffer_errors) {
    return Unknown(
        "drops", "Neither the socket's drops nor the UDP counters could be read (" + buffer + ").");
  }
  // Either the socket's own count was read as 0, or it is unknown and the host-wide count is 0,
  // which rules out a loss for this socket too.
  std::string evidence = "No datagram was dropped for the socket (" + buffer + ")";
  const std::uint64_t elsewhere = facts.receive_buffer_errors.value_or(0);
  const std::uint64_t errors = facts.in_errors.value_or(0);
  // A figure above 0 implies that socket_drops was read as 0, because an unset one would have
  // failed above; hence the losses belong to other sockets. Linux counts full-buffer losses in
  // InErrors as well, so InErrors is named only when there are none of them.
  if (elsewhere > 0) {
    evidence += "; other sockets lost " + Count(elsewhere, "datagram") + " to full buffers";
  } else if (errors > 0) {
    evidence += "; " + Count(errors, "UDP datagram") + " had errors (InErrors)";
  }
  return Pass("drops", evidence + ".");
}

// --- 7: reverse-path filtering --------------------------------------------------------------

std::string RpFilterMode(int mode) {
  switch (mode) {
    case 0:
      return "off";
    case 1:
      return "strict";
    case 2:
      return "loose";
    // A mode outside 0 to 2 is shown as its number, so an unfamiliar setting still appears in the
    // evidence.
    default:
      return std::to_string(mode);
  }
}

std::string RpFilterText(const ReceptionFacts& facts) {
  std::vector<std::string> items;
  for (const auto& [interface, mode] : facts.rp_filter) {
    items.push_back(interface + " " + RpFilterMode(mode));
  }
  // The kernel applies the higher of the "all" value and the interface's own, so both are needed
  // to read the setting: "eth0 off and all strict" filters strictly on eth0.
  if (facts.rp_filter_all) {
    items.push_back("all " + RpFilterMode(*facts.rp_filter_all));
  }
  return items.empty() ? "rp_filter could not be read" : "rp_filter " + texts::Listing(items);
}

DoctorCheck CheckReversePath(const ReceptionFacts& facts) {
  const std::string settings = RpFilterText(facts);
  if (!facts.reverse_path_drops) {
    return Unknown("rp_filter",
                   "The reverse-path drop counter could not be read (" + settings + ").");
  }
  // The counter decides, not the setting: strict filtering that dropped nothing passes, and the
  // settings only serve as evidence.
  if (*facts.reverse_path_drops > 0) {
    return Fail("rp_filter", "Reverse-path filtering dropped " +
                                 Count(*facts.reverse_path_drops, "packet") +
                                 " during the watch (" + settings + ").");
  }
  return Pass("rp_filter",
              "Reverse-path filtering dropped nothing during the watch (" + settings + ").");
}

// --- 8: the firewall ------------------------------------------------------------------------

std::vector<std::string> FirewallBlockers(const ReceptionFacts& facts) {
  // Flattens the blockers of the sources into one list and keeps their order, prefixing each with
  // its tool. The verdicts quote only the front entry, so the order of facts.firewall decides
  // which rule they name.
  std::vector<std::string> blockers;
  for (const ReceptionFacts::FirewallSource& source : facts.firewall) {
    for (const std::string& blocker : source.blockers) {
      blockers.push_back(source.tool + ": " + blocker);
    }
  }
  return blockers;
}

DoctorCheck CheckFirewall(const ReceptionFacts& facts) {
  const std::vector<std::string> blockers = FirewallBlockers(facts);
  std::vector<std::string> read;
  for (const ReceptionFacts::FirewallSource& source : facts.firewall) {
    if (source.read) {
      read.push_back(source.tool);
    }
  }
  // One blocker is enough to fail, whether or not the other sources could be read.
  if (!blockers.empty()) {
    return Fail("firewall", "UDP to port " + std::to_string(facts.port) + " may be dropped by " +
                                texts::Listing(blockers) + ".");
  }
  // Without a single listing read, the absence of blockers proves nothing, so the check must not
  // pass. If one source was read and another was not, it passes and names only the one that was
  // read.
  if (read.empty()) {
    return Unknown("firewall",
                   "No firewall listing could be read: nft and iptables-save are "
                   "missing or need root.");
  }
  return Pass("firewall", "No rule in " + texts::Listing(read) + " drops UDP to port " +
                              std::to_string(facts.port) + ".");
}

// --- the verdict ----------------------------------------------------------------------------

struct Verdict {
  ReceptionCause cause;
  std::string sentence;
};

// What keeps datagrams that reach the machine from the socket.
Verdict BlockedVerdict(const ReceptionFacts& facts, const std::string& arriving) {
  // Goes from the strongest evidence to the weakest: a rule that was found, then a reverse-path
  // counter above 0, then a guess. The arriving text must be a clause without an end mark, since
  // each branch continues the sentence.
  const std::vector<std::string> blockers = FirewallBlockers(facts);
  if (!blockers.empty()) {
    return {ReceptionCause::kFirewall,
            arriving + ", but a firewall rule drops them: " + blockers.front() + "."};
  }
  if (facts.reverse_path_drops.value_or(0) > 0) {
    return {ReceptionCause::kReversePath,
            arriving + ", but reverse-path filtering drops them (" + RpFilterText(facts) + ")."};
  }
  // Nothing specific was found, so the cause falls back to kFirewall and the sentence says
  // "probably".
  return {ReceptionCause::kFirewall,
          arriving + " but not the socket: a firewall or packet filter probably drops them."};
}

std::optional<Verdict> VerdictFromPackets(const ReceptionFacts& facts) {
  const std::vector<UdpTraffic> to_listened = TrafficToListened(facts);
  if (facts.packets_watched && !to_listened.empty()) {
    // Without a watched socket there is no way to tell whether the datagrams got that far, so
    // their arrival on the wire is what the verdict rests on.
    if (!facts.socket_watched) {
      return Verdict{ReceptionCause::kArrives,
                     "Datagrams for " + ListenedText(facts) +
                         " reach the machine: " + TrafficListing(to_listened, facts.address) + "."};
    }
    // WatchVerdict gets here only when the socket counted no datagram, so those seen on the wire
    // were lost on the way to it.
    return BlockedVerdict(facts, "Datagrams for " + ListenedText(facts) + " reach the machine");
  }
  if (const std::optional<UdpTraffic> elsewhere = MisdirectedExport(facts)) {
    const bool other_port = elsewhere->destination_port != facts.port;
    return Verdict{
        other_port ? ReceptionCause::kOtherPort : ReceptionCause::kOtherAddress,
        texts::Traffic(*elsewhere, facts.address) + "; you listen on " + ListenedText(facts) + "."};
  }
  return std::nullopt;
}

Verdict NothingVerdict(const ReceptionFacts& facts) {
  std::string sentence = "Nothing arrived for " + ListenedText(facts) + " in " +
                         texts::Seconds(facts.watch) +
                         ": check the exporter's destination address and port, and the network "
                         "path to this machine";
  // The hint is left out when packets were watched, because running as root would then add
  // nothing.
  if (!facts.packets_watched) {
    sentence += "; run as root to see where datagrams go";
  }
  return {ReceptionCause::kNothingArrives, sentence + "."};
}

Verdict WatchVerdict(const ReceptionFacts& facts) {
  // Drops are judged before arrivals. A socket that received some datagrams and lost others would
  // otherwise get the verdict that reception works.
  if (DropsFail(facts)) {
    // DropsFail was true, so whichever count is chosen is above 0 and the fallback to 0 is not
    // reached.
    const std::uint64_t dropped =
        facts.socket_drops ? SocketDrops(facts) : facts.receive_buffer_errors.value_or(0);
    return {ReceptionCause::kBufferOverflow,
            "Datagrams arrive, but the kernel dropped " + Count(dropped, "datagram") +
                " because the receive buffer overflowed: raise net.core.rmem_max or read "
                "faster."};
  }
  if (facts.socket_datagrams > 0) {
    // When more_socket_senders is set, the map does not hold all senders, and its size is worded
    // as a lower bound.
    const std::string arrived = Count(facts.socket_datagrams, "datagram") + " from " +
                                (facts.more_socket_senders ? "more than " : "") +
                                Count(facts.socket_senders.size(), "sender") + " arrived in " +
                                texts::Seconds(facts.watch);
    // Reception works, but what arrives cannot all be decoded: the verdict says why instead.
    const std::vector<std::string> findings = TemplateFindings(facts);
    // A template finding changes the sentence but not the cause, which stays kArrives. Only the
    // first finding is quoted; the template check has its own place in the report.
    return {ReceptionCause::kArrives, findings.empty()
                                          ? arrived + ": reception works."
                                          : arrived + ", but " + findings.front() + "."};
  }
  // From here on the socket saw nothing. Traffic seen on the wire comes first, because it is
  // direct evidence, while a rule or a counter only suggests a reason.
  if (std::optional<Verdict> verdict = VerdictFromPackets(facts)) {
    return *verdict;
  }
  if (const std::vector<std::string> blockers = FirewallBlockers(facts); !blockers.empty()) {
    return {ReceptionCause::kFirewall,
            "A firewall rule may drop the datagrams: " + blockers.front() + "."};
  }
  // FirewallBlockers was empty just above, so BlockedVerdict takes its reverse-path branch.
  if (facts.reverse_path_drops.value_or(0) > 0) {
    return BlockedVerdict(facts, "Packets reach the machine");
  }
  // NoPorts counts for the whole host and does not tell which port was meant, so it comes late and
  // is worded as a probability.
  if (facts.no_ports.value_or(0) > 0) {
    return {ReceptionCause::kOtherPort,
            Count(*facts.no_ports, "datagram") +
                " arrived for UDP ports that nobody listens on: the exporter probably sends to "
                "another port than " +
                std::to_string(facts.port) + "."};
  }
  return NothingVerdict(facts);
}

Verdict Decide(const ReceptionFacts& facts) {
  // The order matters: a port cannot be judged on an address that cannot be bound, and what a
  // watch saw means little if the port was never available.
  if (facts.interfaces && AddressFails(facts)) {
    return {ReceptionCause::kAddressNotLocal, CheckAddress(facts).evidence};
  }
  // Another holder is an obstacle only if the doctor depends on a socket of its own; a running
  // capture or a packet socket gets past it.
  if (!facts.other_holders.empty() && !facts.capture_in_process && !facts.watch_only) {
    return {ReceptionCause::kPortHeld, "Another program holds port " + std::to_string(facts.port) +
                                           ": " + DescribeHolders(facts.other_holders) +
                                           " takes the datagrams."};
  }
  // If this is true, no other holder is listed, since the test above would have caught it.
  // CheckPort then falls through to its last sentence, that the port could not be bound.
  if (PortHeld(facts)) {
    return {ReceptionCause::kPortHeld, CheckPort(facts).evidence};
  }
  return WatchVerdict(facts);
}

}  // namespace

DoctorReport JudgeReception(const ReceptionFacts& facts) {
  const Verdict verdict = Decide(facts);
  // The checks run whatever the verdict is, so several may fail beside the one cause named. Their
  // order here is the order of the output. Designated initialisers must follow the order in which
  // DoctorReport declares its fields.
  DoctorReport report{
      .cause = verdict.cause,
      .verdict = verdict.sentence,
      .checks = {CheckAddress(facts), CheckPort(facts), CheckSocket(facts), CheckNoPorts(facts),
                 CheckPackets(facts), CheckDrops(facts), CheckReversePath(facts),
                 CheckFirewall(facts)},
      .streams = facts.socket_streams,
      .more_streams = facts.more_socket_streams,
  };
  // The template check is optional and goes last, so the list holds eight entries or nine.
  if (std::optional<DoctorCheck> templates = CheckTemplates(facts)) {
    report.checks.push_back(std::move(*templates));
  }
  return report;
}

}  // namespace doctor
