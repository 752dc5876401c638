#include "capture/udp/local_addresses.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

namespace {

// Parses the text and writes it back: only the one canonical spelling comes out equal to what went
// in.
bool IsDottedQuad(const std::string& text) {
  in_addr address{};
  char again[INET_ADDRSTRLEN] = {};
  return ::inet_pton(AF_INET, text.c_str(), &address) == 1 &&
         ::inet_ntop(AF_INET, &address, again, sizeof again) != nullptr && text == again;
}

TEST(LocalIPv4Addresses, ListsThisHostsIPv4AddressesInTheSystemsOrder) {
  ifaddrs* interfaces = nullptr;
  ASSERT_EQ(::getifaddrs(&interfaces), 0);
  std::vector<std::string> walked;
  for (const ifaddrs* entry = interfaces; entry != nullptr; entry = entry->ifa_next) {
    // An interface may have no address at all, so the pointer is tested before the family is read
    // through it.
    if (entry->ifa_addr != nullptr && entry->ifa_addr->sa_family == AF_INET) {
      char text[INET_ADDRSTRLEN] = {};
      ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)->sin_addr, text,
                  sizeof text);
      walked.emplace_back(text);
    }
  }
  ::freeifaddrs(interfaces);

  const std::vector<std::string> listed = capture::LocalIPv4Addresses();
  EXPECT_EQ(listed, walked);
  EXPECT_NE(std::find(listed.begin(), listed.end(), "127.0.0.1"), listed.end());
  for (const std::string& address : listed) {
    EXPECT_TRUE(IsDottedQuad(address)) << address;
  }
}

// A getifaddrs list made by hand, to show what is passed over and what is kept.
class InterfaceList {
 public:
  void AddIPv4(std::array<std::uint8_t, 4> bytes) {
    Entry& entry = Add();
    entry.v4.sin_family = AF_INET;
    // The bytes are already in network order, so they are copied as they stand.
    std::memcpy(&entry.v4.sin_addr, bytes.data(), bytes.size());
    entry.node.ifa_addr = reinterpret_cast<sockaddr*>(&entry.v4);
  }
  void AddIPv6Loopback() {
    Entry& entry = Add();
    entry.v6.sin6_family = AF_INET6;
    entry.v6.sin6_addr = in6addr_loopback;
    entry.node.ifa_addr = reinterpret_cast<sockaddr*>(&entry.v6);
  }
  void AddWithoutAddress() { Add(); }
  const ifaddrs* Head() const { return entries_.empty() ? nullptr : &entries_.front().node; }

 private:
  struct Entry {
    ifaddrs node{};
    sockaddr_in v4{};
    sockaddr_in6 v6{};
  };
  Entry& Add() {
    Entry& entry = entries_.emplace_back();
    // Hooks the new entry behind the one before it. Its own ifa_next stays null from the
    // initializer and ends the list.
    if (entries_.size() > 1) {
      entries_[entries_.size() - 2].node.ifa_next = &entry.node;
    }
    return entry;
  }
  std::deque<Entry> entries_;  // entries stay where they are as the list grows
};

TEST(IPv4AddressesOf, KeepsOrderAndRepeatsAndPassesOverWhatIsNoIPv4Address) {
  InterfaceList interfaces;
  interfaces.AddIPv4({10, 0, 0, 5});
  interfaces.AddIPv6Loopback();
  interfaces.AddWithoutAddress();
  interfaces.AddIPv4({192, 168, 1, 20});
  interfaces.AddIPv4({127, 0, 0, 1});
  interfaces.AddIPv4({10, 0, 0, 5});
  interfaces.AddIPv4({255, 255, 255, 255});
  EXPECT_EQ(capture::IPv4AddressesOf(interfaces.Head()),
            (std::vector<std::string>{"10.0.0.5", "192.168.1.20", "127.0.0.1", "10.0.0.5",
                                      "255.255.255.255"}));
  EXPECT_TRUE(capture::IPv4AddressesOf(nullptr).empty());
}

}  // namespace
