// The forwarder's choices with real sockets on 127.0.0.1: which destination takes which
// exporter's copies, what is counted, the hand-over to the forwarding thread, and which
// destinations are refused as loops.

#include "cli/datagram_forwarder.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <map>
#include <stdexcept>

#include "cli/ipv4_udp_packet.h"
#include "posix/unique_fd.h"

namespace cli {
namespace {

// A UDP socket on 127.0.0.1 at a port the kernel chose, read without waiting. Its buffer holds
// a few thousand small datagrams.
struct Receiver {
  posix::UniqueFd socket{::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0)};
  std::uint16_t port = 0;

  Receiver() {
    const int buffer_bytes = 4 * 1024 * 1024;  // net.core.rmem_max may grant less
    ::setsockopt(socket.Get(), SOL_SOCKET, SO_RCVBUF, &buffer_bytes, sizeof buffer_bytes);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof at;
    if (::bind(socket.Get(), reinterpret_cast<sockaddr*>(&at), sizeof at) != 0 ||
        ::getsockname(socket.Get(), reinterpret_cast<sockaddr*>(&at), &length) != 0) {
      throw std::runtime_error("cannot bind a receiver");
    }
    port = ntohs(at.sin_port);
  }
  // The payloads waiting, as text.
  std::vector<std::string> Received() const {
    std::vector<std::string> payloads;
    char buffer[2048];
    for (ssize_t got = 0; (got = ::recv(socket.Get(), buffer, sizeof buffer, 0)) >= 0;) {
      payloads.emplace_back(buffer, static_cast<std::size_t>(got));
    }
    return payloads;
  }
};

ReceivedDatagram From(const char* exporter, const std::string& payload) {
  return {
      {reinterpret_cast<const std::uint8_t*>(payload.data()), payload.size()}, exporter, 2055, 0};
}

ForwardDestination To(const Receiver& receiver, const char* from) {
  ForwardDestination destination{*IpAddress::FromText("127.0.0.1"), receiver.port, std::nullopt,
                                 "127.0.0.1:" + std::to_string(receiver.port)};
  if (from != nullptr) {
    destination.from = AddressPrefix::FromText(from);
  }
  return destination;
}

TEST(DatagramForwarder, EachDestinationTakesTheExportersOfItsFilter) {
  const Receiver every, ten, one_host, six;
  DatagramForwarder forwarder({To(every, nullptr), To(ten, "10.0.0.0/8"), To(one_host, "192.0.2.7"),
                               To(six, "2001:db8::/32")},
                              false);
  struct Case {
    const char* exporter;
    const char* payload;
  };
  const Case cases[] = {{"10.1.2.3", "a"},    {"192.0.2.7", "b"}, {"192.0.2.8", "c"},
                        {"2001:db8::9", "d"}, {"11.0.0.1", "e"},  {"10.255.255.255", "f"}};
  for (const Case& c : cases) {
    forwarder.Forward(From(c.exporter, c.payload));
  }
  forwarder.Finish();
  EXPECT_EQ(every.Received(), (std::vector<std::string>{"a", "b", "c", "d", "e", "f"}));
  EXPECT_EQ(ten.Received(), (std::vector<std::string>{"a", "f"}));
  EXPECT_EQ(one_host.Received(), (std::vector<std::string>{"b"}));
  EXPECT_EQ(six.Received(), (std::vector<std::string>{"d"}));

  const std::vector<ForwardFigures> figures = forwarder.Figures();
  ASSERT_EQ(figures.size(), 4u);
  const std::uint64_t forwarded[] = {6, 2, 1, 1};
  for (std::size_t i = 0; i < figures.size(); ++i) {
    EXPECT_EQ(figures[i].forwarded, forwarded[i]) << figures[i].destination;
    EXPECT_EQ(figures[i].failed, 0u) << figures[i].destination;
  }
  EXPECT_EQ(figures[1].only_from, "10.0.0.0/8");
  EXPECT_EQ(figures[2].only_from, "192.0.2.7/32");
  EXPECT_EQ(forwarder.EndText(), "");
}

TEST(DatagramForwarder, ACopyTheSystemDoesNotTakeIsCountedAsFailedAndTheNextOnesStillGo) {
  // A datagram larger than UDP allows, amid others sent in the same batch: the system takes
  // those before it, refuses it, and takes those after it.
  const Receiver receiver;
  DatagramForwarder forwarder({To(receiver, nullptr)}, false);
  const std::vector<std::uint8_t> too_large(70'000, 1);
  forwarder.Forward(From("192.0.2.1", "a"));
  forwarder.Forward(From("192.0.2.1", "b"));
  forwarder.Forward({too_large, "192.0.2.1", 2055, 0});
  forwarder.Forward(From("192.0.2.1", "c"));
  forwarder.Finish();
  EXPECT_EQ(receiver.Received(), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(forwarder.Figures()[0].forwarded, 3u);
  EXPECT_EQ(forwarder.Figures()[0].failed, 1u);
  EXPECT_EQ(forwarder.EndText(),
            "ambrel: forwarding to 127.0.0.1:" + std::to_string(receiver.port) +
                ": 3 datagrams forwarded, 1 failed\n");
}

// The payloads "0", "1", ... up to count.
std::vector<std::string> Numbered(int count) {
  std::vector<std::string> payloads;
  for (int i = 0; i < count; ++i) {
    payloads.push_back(std::to_string(i));
  }
  return payloads;
}

TEST(DatagramForwarder, FinishSendsEveryCopyHandedOverInTheOrderReceived) {
  // Many batches' worth handed over at once, most still waiting for the forwarding thread when
  // Finish is called.
  const Receiver first, second;
  DatagramForwarder forwarder({To(first, nullptr), To(second, nullptr)}, false);
  const std::vector<std::string> payloads = Numbered(3000);
  for (const std::string& payload : payloads) {
    forwarder.Forward(From("192.0.2.1", payload));
  }
  forwarder.Finish();
  EXPECT_EQ(first.Received(), payloads);
  EXPECT_EQ(second.Received(), payloads);
  for (const ForwardFigures& figures : forwarder.Figures()) {
    EXPECT_EQ(figures.forwarded, payloads.size()) << figures.destination;
    EXPECT_EQ(figures.failed, 0u) << figures.destination;
  }
  forwarder.Forward(From("192.0.2.1", "late"));  // after Finish: counted, never sent
  EXPECT_EQ(forwarder.Figures()[0].failed, 1u);
  EXPECT_EQ(first.Received(), std::vector<std::string>{});
}

TEST(DatagramForwarder, CopiesTheForwardingThreadHasNoRoomForAreCountedPerDestination) {
  // Room for a few datagrams only: handed over faster than the thread takes them, most find the
  // queue full. Receiving never waits for room, and every copy is counted once, as forwarded
  // (and then received, in order) or as failed, for the destinations whose filter takes it.
  const Receiver every, ten;
  DatagramForwarder forwarder({To(every, nullptr), To(ten, "10.0.0.0/8")}, false, 256);
  const std::vector<std::string> payloads = Numbered(2000);
  for (std::size_t i = 0; i < payloads.size(); ++i) {
    forwarder.Forward(From(i % 2 == 0 ? "10.0.0.1" : "192.0.2.1", payloads[i]));
  }
  forwarder.Finish();
  const std::vector<ForwardFigures> figures = forwarder.Figures();
  const std::vector<std::string> received = every.Received();
  EXPECT_EQ(figures[0].forwarded, received.size());
  EXPECT_EQ(figures[0].forwarded + figures[0].failed, payloads.size());
  EXPECT_GT(figures[0].failed, 0u);
  EXPECT_TRUE(std::ranges::is_sorted(
      received, {}, [](const std::string& payload) { return std::stoi(payload); }));
  EXPECT_EQ(figures[1].forwarded, ten.Received().size());
  EXPECT_EQ(figures[1].forwarded + figures[1].failed, payloads.size() / 2);
  const std::uint64_t not_queued = figures[0].failed;
  EXPECT_NE(forwarder.EndText().find("ambrel: " + std::to_string(not_queued) +
                                     " datagrams were not forwarded: they came faster than the "
                                     "copies could be sent\n"),
            std::string::npos)
      << forwarder.EndText();
}

TEST(RefuseForwardLoops, RefusesOnlyThisHostsListenedPort) {
  const std::vector<IpAddress> local = {*IpAddress::FromText("192.0.2.5"),
                                        *IpAddress::FromText("2001:db8::5")};
  struct Case {
    const char* address;
    std::uint16_t port;
    bool refused;
  };
  const Case cases[] = {
      {"127.0.0.1", 2055, true},    {"127.3.4.5", 2055, true},  {"0.0.0.0", 2055, true},
      {"192.0.2.5", 2055, true},    {"::1", 2055, true},        {"::", 2055, true},
      {"2001:db8::5", 2055, true},  {"192.0.2.6", 2055, false}, {"127.0.0.1", 2056, false},
      {"2001:db8::6", 2055, false}, {"192.0.2.5", 9995, false},
  };
  for (const Case& c : cases) {
    const ForwardDestination destination{*IpAddress::FromText(c.address), c.port, std::nullopt,
                                         c.address};
    if (c.refused) {
      EXPECT_THROW(RefuseForwardLoops({&destination, 1}, 2055, local), std::runtime_error)
          << c.address << " " << c.port;
    } else {
      EXPECT_NO_THROW(RefuseForwardLoops({&destination, 1}, 2055, local))
          << c.address << " " << c.port;
    }
  }
}

TEST(BuildIpv4UdpHeaders, HeadersAndChecksumsAsReceiversCheckThem) {
  const std::vector<std::uint8_t> payload = {0x00, 0x05, 0x00, 0x01, 0xAB};  // odd length
  Ipv4UdpHeaders headers;
  ASSERT_TRUE(BuildIpv4UdpHeaders({{192, 0, 2, 7}, 40000}, {{198, 51, 100, 1}, 2055},
                                  payload.size(), ChecksumSum(payload), headers));
  std::vector<std::uint8_t> packet(headers.begin(), headers.end());
  packet.insert(packet.end(), payload.begin(), payload.end());
  EXPECT_EQ(packet[0], 0x45);
  EXPECT_EQ(packet[2] << 8 | packet[3], static_cast<int>(packet.size()));
  EXPECT_EQ(packet[9], IPPROTO_UDP);
  // A header with its checksum sums to zero.
  EXPECT_EQ(ChecksumOf(ChecksumSum({packet.data(), 20})), 0);
  std::uint32_t sum = ChecksumSum({packet.data() + 12, 8}) + IPPROTO_UDP + 13;
  EXPECT_EQ(ChecksumOf(ChecksumSum({packet.data() + 20, 13}, sum)), 0);
  EXPECT_FALSE(BuildIpv4UdpHeaders({}, {}, 65508, 0, headers));
}

}  // namespace
}  // namespace cli
