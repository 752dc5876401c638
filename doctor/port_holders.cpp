/*
 * Finds the programs whose UDP sockets stand in the way of an address and port, and words the
 * result for a message. Socket rows parsed from /proc/net are filtered by overlap, then joined by
 * inode with the processes that own them and by uid with a login name. A process that cannot be
 * found only makes the wording vaguer; an invalid address or port, or no overlapping socket, gives
 * no note at all.
 */
#include "doctor/port_holders.h"

#include <pwd.h>

#include <algorithm>
#include <array>
#include <set>
#include <utility>

#include "capture/ip_udp/ipv4_text.h"
#include "doctor/doctor_texts.h"
#include "doctor/system/proc_reader.h"

namespace doctor {
namespace {

constexpr int kHighestPort = 65535;

// getpwuid_r puts the strings in the local buffer, so pw_name must be copied into the result
// before that buffer goes. An unknown uid gives status 0 with found still null, hence both tests.
std::string UserName(uid_t uid) {
  passwd entry{};
  passwd* found = nullptr;
  std::array<char, 4096> strings{};
  if (::getpwuid_r(uid, &entry, strings.data(), strings.size(), &found) != 0 || found == nullptr) {
    return "";
  }
  return found->pw_name;
}

void AddRows(const std::string& path, bool ipv6, std::vector<UdpSocketRow>& rows) {
  // When nothing can be read no rows are added, so a kernel without IPv6 still yields its udp
  // rows.
  if (const std::optional<std::string> text = ReadProcText(path)) {
    const std::vector<UdpSocketRow> more = ParseProcNetUdp(*text, ipv6);
    rows.insert(rows.end(), more.begin(), more.end());
  }
}

}  // namespace

std::vector<UdpSocketRow> ReadUdpSocketRows() {
  std::vector<UdpSocketRow> rows;
  AddRows("/proc/net/udp", false, rows);
  AddRows("/proc/net/udp6", true, rows);
  return rows;
}

std::vector<PortHolder> FindPortHolders(const in_addr& address, std::uint16_t port) {
  std::vector<PortHolder> holders;
  std::set<std::uint64_t> inodes;
  for (const UdpSocketRow& row : ReadUdpSocketRows()) {
    if (Overlaps(row, address, port)) {
      holders.push_back(PortHolder{.socket = row, .owner = std::nullopt, .user = {}});
      inodes.insert(row.inode);
    }
  }
  // One lookup serves the whole set of inodes, once the rows are filtered. An inode missing from
  // the map leaves owner empty.
  const std::map<std::uint64_t, SocketOwner> owners = FindSocketOwners(inodes);
  for (PortHolder& holder : holders) {
    if (const auto found = owners.find(holder.socket.inode); found != owners.end()) {
      holder.owner = found->second;
    }
    holder.user = UserName(holder.socket.uid);
  }
  return holders;
}

std::string DescribeHolder(const PortHolder& holder) {
  if (holder.owner) {
    return holder.owner->name + " (process " + std::to_string(holder.owner->pid) + ")";
  }
  const std::string uid = std::to_string(holder.socket.uid);
  return holder.user.empty() ? "a program of user " + uid
                             : "a program of user " + holder.user + " (uid " + uid + ")";
}

std::string DescribeHolders(const std::vector<PortHolder>& holders) {
  // A program on both udp and udp6 is named once.
  std::vector<std::string> names;
  for (const PortHolder& holder : holders) {
    std::string name = DescribeHolder(holder);
    // Comparing the finished text also merges two unseen programs of the same user. Names keep the
    // order in which they first appear.
    if (std::find(names.begin(), names.end(), name) == names.end()) {
      names.push_back(std::move(name));
    }
  }
  return texts::Listing(names);
}

std::optional<std::string> PortHolderNote(const std::string& ip, int port) {
  const std::optional<in_addr> address = capture::ParseDottedQuad(ip);
  // The range test must come before the cast to 16 bits: 65537 would otherwise turn into port 1.
  if (!address || port <= 0 || port > kHighestPort) {
    return std::nullopt;
  }
  const std::vector<PortHolder> holders =
      FindPortHolders(*address, static_cast<std::uint16_t>(port));
  if (holders.empty()) {
    return std::nullopt;
  }
  return "It is held by " + DescribeHolders(holders) + ".";
}

}  // namespace doctor
