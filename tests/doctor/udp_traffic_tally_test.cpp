/*
 * Checks that a tally with room for two pairs makes place for a third by dropping the one seen
 * longest ago, not the one added first.
 */
#include "doctor/watch/udp_traffic_tally.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

doctor::UdpPacket From(const char* sender, std::uint16_t port = 2055) {
  doctor::UdpPacket packet;
  ::inet_pton(AF_INET, sender, &packet.source);
  ::inet_pton(AF_INET, "192.0.2.1", &packet.destination);
  packet.destination_port = port;
  return packet;
}

std::vector<std::string> Senders(const std::vector<doctor::UdpTraffic>& traffic) {
  std::vector<std::string> senders;
  for (const doctor::UdpTraffic& pair : traffic) {
    // inet_ntoa reuses one static buffer, so its text is copied into a string before the next
    // call.
    senders.push_back(::inet_ntoa(pair.sender));
  }
  return senders;
}

TEST(UdpTrafficTally, ASprayOfSendersPushesOutThePairsSeenLeastRecently) {
  doctor::UdpTrafficTally tally(2);
  tally.Add(From("198.51.100.1"), "lo");
  tally.Add(From("198.51.100.2"), "lo");
  tally.Add(From("198.51.100.1"), "lo");  // seen again: now the most recent
  tally.Add(From("198.51.100.3"), "lo");
  // When .3 arrives, .2 is the pair seen longest ago and goes, although .1 was added before it.
  EXPECT_EQ(tally.Pairs(), 2u);
  EXPECT_EQ(tally.Evicted(), 1u);
  EXPECT_EQ(Senders(tally.Busiest(5)), (std::vector<std::string>{"198.51.100.1", "198.51.100.3"}));
  EXPECT_EQ(tally.Busiest(5).front().datagrams, 2u);
}

}  // namespace
