#pragma once

#include <netinet/in.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "doctor/system/proc_net_udp.h"
#include "doctor/system/socket_owners.h"

namespace doctor {

// A UDP socket on the port that takes the datagrams or keeps the port from being bound.
struct PortHolder {
  UdpSocketRow socket;
  std::optional<SocketOwner> owner;  // nothing when this user may not see the process
  std::string user;                  // the socket owner's login name; empty when it has none
};

// The IPv4 and IPv6 UDP sockets of this network namespace (/proc/net/udp and udp6).
std::vector<UdpSocketRow> ReadUdpSocketRows();

// The sockets that overlap address:port, with the processes that hold them.
std::vector<PortHolder> FindPortHolders(const in_addr& address, std::uint16_t port);

// "nfcapd (process 1234)", or for a process out of sight "a program of user nfcapd (uid 105)".
std::string DescribeHolder(const PortHolder& holder);

// "nfcapd (process 1234) and collector (process 77)".
std::string DescribeHolders(const std::vector<PortHolder>& holders);

// For the message shown when binding fails: "It is held by nfcapd (process 1234)." Nothing when
// no socket holds the port or the address text is not a dotted quad.
std::optional<std::string> PortHolderNote(const std::string& ip, int port);

}  // namespace doctor
