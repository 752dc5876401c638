/*
 * Gathers evidence of why datagrams do or do not reach a UDP port and hands it to JudgeReception.
 * The request is checked, the port's holders are sorted, the port is bound where that is allowed,
 * and traffic is watched between two counter readings; reverse path settings and firewall listings
 * follow. The steps share one ReceptionFacts, and later ones read what earlier ones stored, so
 * their order matters. Cancellation is tested between the steps and leaves by exception.
 */
#include "doctor/doctor.h"

#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <set>
#include <stdexcept>
#include <system_error>
#include <utility>
#include <variant>
#include <vector>

#include "capture/ip_udp/ipv4_text.h"
#include "capture/udp/bind_error.h"
#include "capture/udp/udp_socket.h"
#include "doctor/doctor_cancel.h"
#include "doctor/doctor_judgement.h"
#include "doctor/system/firewall_rules.h"
#include "doctor/system/fixed_command.h"
#include "doctor/system/kernel_settings.h"
#include "doctor/system/proc_counters.h"
#include "doctor/system/proc_reader.h"
#include "doctor/watch/packet_watch.h"
#include "doctor/watch/reception_watch.h"

namespace doctor {
namespace {

constexpr int kHighestPort = 65535;
constexpr std::chrono::seconds kFirewallListingLimit{5};

// Rejects a bad request before anything is opened. The range test also protects the later cast of
// the port to 16 bits, which would turn 65537 into 1.
in_addr CheckedAddress(const DoctorRequest& request) {
  const std::optional<in_addr> address = capture::ParseDottedQuad(request.address);
  if (!address) {
    throw std::invalid_argument("Not an IPv4 address: " + request.address);
  }
  if (request.port < 1 || request.port > kHighestPort) {
    throw std::invalid_argument("Not a UDP port: " + std::to_string(request.port));
  }
  return *address;
}

std::optional<std::vector<InterfaceAddress>> ListInterfaces() {
  try {
    return ReadInterfaceAddresses();
  } catch (const std::system_error&) {
    // No value means the listing failed. AddressIsLocal then answers true, whereas a list that
    // lacks the address makes it answer false.
    return std::nullopt;
  }
}

bool AddressIsLocal(const ReceptionFacts& facts) {
  if (facts.address.s_addr == INADDR_ANY || !facts.interfaces) {
    return true;  // not known to be foreign: binding will tell
  }
  for (const InterfaceAddress& entry : *facts.interfaces) {
    if (entry.address.s_addr == facts.address.s_addr) {
      return true;
    }
  }
  return false;
}

// Sockets on the port: this process's own (a capture) apart from other programs'.
std::set<std::uint64_t> SortHolders(ReceptionFacts& facts) {
  const std::set<std::uint64_t> own = OwnSocketInodes();
  std::set<std::uint64_t> own_on_port;
  for (PortHolder& holder : FindPortHolders(facts.address, facts.port)) {
    if (own.contains(holder.socket.inode)) {
      own_on_port.insert(holder.socket.inode);
    } else {
      facts.other_holders.push_back(std::move(holder));
    }
  }
  return own_on_port;
}

std::optional<capture::UdpSocket> BindPort(const DoctorRequest& request) {
  try {
    return capture::UdpSocket::Bind(request.address, request.port, request.receive_buffer_bytes);
  } catch (const capture::EIdCouldNotBindSocket&) {
    // A failed bind is a finding, not an error: the diagnosis goes on with no socket and
    // doctor_bound false.
    return std::nullopt;
  }
}

std::uint64_t InodeOf(int fd) {
  struct stat status {};
  // The inode is what ties a descriptor to its row among the UDP sockets read by SocketDrops.
  return ::fstat(fd, &status) == 0 ? status.st_ino : 0;
}

// The drops column summed over the given sockets; nothing when none of them is listed.
std::optional<std::uint64_t> SocketDrops(const std::set<std::uint64_t>& inodes) {
  std::optional<std::uint64_t> drops;
  for (const UdpSocketRow& row : ReadUdpSocketRows()) {
    if (inodes.contains(row.inode)) {
      // The first match turns nothing into a number, so a listed socket without drops gives 0 and
      // not an empty result.
      drops = drops.value_or(0) + row.drops;
    }
  }
  return drops;
}

struct Counters {
  ProcCounters snmp;
  ProcCounters netstat;
  std::optional<std::uint64_t> socket_drops;
  CaptureFigures capture;
};

Counters ReadCounters(const std::set<std::uint64_t>& watched_inodes, const DoctorRequest& request) {
  // A /proc text that cannot be read is parsed as empty, and without a figures source the capture
  // part stays at its defaults.
  return Counters{
      .snmp = ProcCounters::Parse(ReadProcText("/proc/net/snmp").value_or("")),
      .netstat = ProcCounters::Parse(ReadProcText("/proc/net/netstat").value_or("")),
      .socket_drops = SocketDrops(watched_inodes),
      .capture = request.capture_figures ? request.capture_figures() : CaptureFigures{},
  };
}

std::optional<std::uint64_t> Difference(std::optional<std::uint64_t> before,
                                        std::optional<std::uint64_t> after) {
  // A second reading below the first cannot yield a count, so none is given: 10 then 4 is empty,
  // 10 then 14 is 4.
  if (!before || !after || *after < *before) {
    return std::nullopt;
  }
  return *after - *before;
}

void RecordCounterDeltas(const Counters& before, const Counters& after, ReceptionFacts& facts) {
  facts.no_ports = CounterDelta(before.snmp, after.snmp, "Udp", "NoPorts");
  facts.receive_buffer_errors = CounterDelta(before.snmp, after.snmp, "Udp", "RcvbufErrors");
  facts.in_errors = CounterDelta(before.snmp, after.snmp, "Udp", "InErrors");
  facts.reverse_path_drops =
      CounterDelta(before.netstat, after.netstat, "TcpExt", "IPReversePathFilter");
  facts.socket_drops = Difference(before.socket_drops, after.socket_drops);
}

// The capture's datagrams during the watch, per sender.
SocketTally CaptureDifference(const CaptureFigures& before, const CaptureFigures& after) {
  SocketTally tally;
  tally.datagrams = after.datagrams >= before.datagrams ? after.datagrams - before.datagrams : 0;
  for (const auto& [sender, count] : after.senders) {
    const auto earlier = before.senders.find(sender);
    const std::uint64_t base = earlier == before.senders.end() ? 0 : earlier->second;
    // Senders with nothing new are left out: 7 before and 7 after adds no entry, 7 and then 9 adds
    // 2. A sender not seen before counts from 0.
    if (count > base) {
      tally.senders[sender] = count - base;
    }
  }
  return tally;
}

// The interfaces that carried datagrams to the port, else those the address lives on.
std::set<std::string> InterfacesConcerned(const ReceptionFacts& facts) {
  std::set<std::string> names;
  for (const UdpTraffic& traffic : facts.traffic_to_port) {
    names.insert(traffic.interface);
  }
  // Also taken when the packet socket could not be opened, as traffic_to_port is then empty. The
  // wildcard address belongs to no single interface, so every one that is up counts.
  if (names.empty() && facts.interfaces) {
    for (const InterfaceAddress& entry : *facts.interfaces) {
      const bool concerned = facts.address.s_addr == INADDR_ANY
                                 ? entry.up
                                 : entry.address.s_addr == facts.address.s_addr;
      if (concerned) {
        names.insert(entry.interface);
      }
    }
  }
  return names;
}

void ReadReversePathSettings(ReceptionFacts& facts) {
  for (const std::string& name : InterfacesConcerned(facts)) {
    if (const std::optional<int> mode = ReadRpFilter(name)) {
      facts.rp_filter[name] = *mode;
    }
  }
  // Kept apart from the named interfaces because the kernel combines the "all" setting with each
  // interface's own.
  facts.rp_filter_all = ReadRpFilter("all");
}

ReceptionFacts::FirewallSource ReadFirewall(
    const std::string& tool, const std::vector<std::string>& arguments,
    FirewallReading (*read)(std::string_view, std::uint16_t), std::uint16_t port, int cancel_fd) {
  const CommandOutput output = RunFixedCommand(tool, arguments, kFirewallListingLimit, cancel_fd);
  // Tested before the result is used, so that a listing cut short by a cancel is not recorded as a
  // tool that failed.
  ThrowIfCancelled(cancel_fd);
  ReceptionFacts::FirewallSource source{.tool = tool, .read = output.success, .blockers = {}};
  if (output.success) {
    source.blockers = Blockers(read(output.text, port));
  }
  return source;
}

std::string ProgramPath() {
  std::string path(4096, '\0');
  const ssize_t length = ::readlink("/proc/self/exe", path.data(), path.size());
  // readlink adds no terminator and returns the length, so the string is cut to it. A failure
  // returns -1 and leaves an empty path.
  path.resize(length > 0 ? static_cast<std::size_t>(length) : 0);
  return path;
}

// Runs WatchUntil between two counter readings and stores what changed. watched_inodes is taken by
// value because the doctor's own socket is added to it, and both readings must cover the same
// sockets.
void Watch(const DoctorRequest& request, std::optional<capture::UdpSocket>& socket,
           std::set<std::uint64_t> watched_inodes, ReceptionFacts& facts) {
  std::variant<PacketWatch, int> opened = PacketWatch::Open();
  PacketWatch* packets = std::get_if<PacketWatch>(&opened);
  facts.packets_watched = packets != nullptr;
  // Failing to open the packet socket does not end the diagnosis: the error number is kept and the
  // watch goes on with a null `packets`.
  facts.packet_socket_error = packets != nullptr ? 0 : std::get<int>(opened);
  if (socket) {
    watched_inodes.insert(InodeOf(socket->Fd()));
  }
  const Counters before = ReadCounters(watched_inodes, request);
  const SocketTally tally = WatchUntil(std::chrono::steady_clock::now() + request.watch,
                                       socket ? &*socket : nullptr, packets, request.cancel_fd);
  if (socket) {
    facts.templates_decoded = true;
    facts.templates = tally.templates;
    facts.templates_at_ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                std::chrono::system_clock::now().time_since_epoch())
                                .count();
  }
  // Keeps a cancelled watch from going on to the second reading and the firewall listings.
  ThrowIfCancelled(request.cancel_fd);
  const Counters after = ReadCounters(watched_inodes, request);
  RecordCounterDeltas(before, after, facts);
  // With a figures source the doctor has bound nothing, so what was received is the growth of the
  // capture's own figures. CaptureDifference fills in datagrams and senders only, which leaves the
  // stream facts at their defaults.
  const SocketTally received =
      request.capture_figures ? CaptureDifference(before.capture, after.capture) : tally;
  facts.socket_datagrams = received.datagrams;
  facts.socket_senders = received.senders;
  facts.more_socket_senders = received.more_senders;
  facts.socket_streams = received.streams;
  facts.more_socket_streams = received.more_streams;
  if (packets != nullptr) {
    facts.busiest_traffic = packets->Tally().Busiest(5);
    facts.traffic_to_port = packets->Tally().ToPort(facts.port);
  }
  if (request.capture_figures) {
    facts.receive_buffer_granted = after.capture.receive_buffer_bytes;
  }
}

}  // namespace

ReceptionFacts GatherReceptionFacts(const DoctorRequest& request) {
  ReceptionFacts facts;
  facts.address = CheckedAddress(request);
  facts.port = static_cast<std::uint16_t>(request.port);
  facts.watch = request.watch;
  facts.watch_only = request.watch_only;
  facts.interfaces = ListInterfaces();
  facts.program_path = ProgramPath();
  facts.rmem_max = ReadRmemMax();

  ThrowIfCancelled(request.cancel_fd);
  const std::set<std::uint64_t> own_on_port = SortHolders(facts);
  // A socket of this process on the port counts as a capture even without a figures source.
  // Nothing is bound then, and socket_watched stays false.
  facts.capture_in_process = request.capture_figures != nullptr || !own_on_port.empty();
  // Held in this scope so that the port is given up on return and also when a cancel throws.
  std::optional<capture::UdpSocket> socket;
  if (!facts.capture_in_process && !facts.watch_only && AddressIsLocal(facts)) {
    socket = BindPort(request);
  }
  facts.doctor_bound = socket.has_value();
  if (facts.doctor_bound) {
    facts.other_holders.clear();  // an IPv6-only socket, then: it does not take IPv4 datagrams
  }
  facts.socket_watched = facts.doctor_bound || request.capture_figures != nullptr;
  if (socket) {
    facts.receive_buffer_asked = request.receive_buffer_bytes;
    facts.receive_buffer_granted = socket->ReceiveBufferBytes();
  }
  Watch(request, socket, own_on_port, facts);

  // Must follow Watch, which fills the traffic_to_port that decides whose settings are read.
  ReadReversePathSettings(facts);
  facts.firewall.push_back(
      ReadFirewall("nft", {"list", "ruleset"}, &ReadNftRuleset, facts.port, request.cancel_fd));
  facts.firewall.push_back(
      ReadFirewall("iptables-save", {}, &ReadIptablesSave, facts.port, request.cancel_fd));
  return facts;
}

DoctorReport RunDoctor(const DoctorRequest& request) {
  return JudgeReception(GatherReceptionFacts(request));
}

}  // namespace doctor
