#pragma once

#include <netinet/in.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "doctor/port_holders.h"
#include "doctor/system/interface_addresses.h"
#include "doctor/watch/arrived_stream.h"
#include "doctor/watch/udp_traffic_tally.h"
#include "netflow/templates/template_view.h"

namespace doctor {

// Everything the doctor gathered about one address and port during one watch: plain values, so
// that the judgement can be made and tested without a network.
struct ReceptionFacts {
  // What was asked.
  in_addr address{};  // INADDR_ANY: every local address
  std::uint16_t port = 0;
  std::chrono::milliseconds watch{0};

  // Check 1: the machine's IPv4 addresses; nothing when they could not be listed.
  std::optional<std::vector<InterfaceAddress>> interfaces;

  // Check 2: who holds the port.
  bool doctor_bound = false;              // the port was free and the doctor bound it
  bool capture_in_process = false;        // a capture of this program holds it
  bool watch_only = false;                // asked to watch beside the holder, binding nothing
  std::vector<PortHolder> other_holders;  // sockets of other programs on it

  // Check 3: datagrams that reached the watched socket, by sender (dotted quad).
  bool socket_watched = false;
  std::uint64_t socket_datagrams = 0;
  std::map<std::string, std::uint64_t> socket_senders;
  bool more_socket_senders = false;  // more came than socket_senders could hold
  // The export streams among them, decoded as ambrel listen decodes them; none when the port is
  // a capture's of this program, whose own figures count them.
  std::vector<ArrivedStream> socket_streams;
  bool more_socket_streams = false;

  // Check 9, where the doctor read the socket itself: the templates of what reached it, as of
  // templates_at_ns (UTC).
  bool templates_decoded = false;
  std::vector<netflow::TemplateStreamView> templates;
  std::int64_t templates_at_ns = 0;

  // Checks 4 and 6: counter deltas over the watch (/proc/net/snmp, /proc/net/netstat).
  std::optional<std::uint64_t> no_ports;
  std::optional<std::uint64_t> receive_buffer_errors;
  std::optional<std::uint64_t> in_errors;
  std::optional<std::uint64_t> reverse_path_drops;

  // Check 5: the packet socket's view, or the errno that kept it closed.
  bool packets_watched = false;
  int packet_socket_error = 0;
  std::string program_path;                 // for the setcap advice
  std::vector<UdpTraffic> busiest_traffic;  // exports first
  std::vector<UdpTraffic> traffic_to_port;  // to the watched port on any local address

  // Check 6: the watched socket's own drops over the watch and its buffer.
  std::optional<std::uint64_t> socket_drops;
  int receive_buffer_asked = 0;    // when the doctor bound the port; 0 otherwise
  int receive_buffer_granted = 0;  // as SO_RCVBUF reports it (twice the payload); 0: not known
  std::optional<std::uint64_t> rmem_max;

  // Check 7: rp_filter of the interfaces concerned, and of "all".
  std::map<std::string, int> rp_filter;
  std::optional<int> rp_filter_all;

  // Check 8: what each firewall listing says.
  struct FirewallSource {
    std::string tool;   // "nft" or "iptables-save"
    bool read = false;  // found, ran and exited well
    std::vector<std::string> blockers;
  };
  std::vector<FirewallSource> firewall;
};

}  // namespace doctor
