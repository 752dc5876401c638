// The forwarder's choices with real sockets on 127.0.0.1: which destination takes which
// exporter's copies, what is counted, the hand-over to the forwarding thread, and which
// destinations are refused as loops.

#include "cli/forward/datagram_forwarder.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <map>
#include <stdexcept>

#include "capture/ip_udp/ipv4_udp_packet.h"
#include "capture/ip_udp/ipv6_udp_packet.h"
#include "capture/ip_udp/udp_header.h"
#include "posix/unique_fd.h"
#include "tests/support/endpoint.h"
#include "tests/support/private_network.h"

namespace cli {
namespace {

using capture::BuildIpv4UdpHeaders;
using capture::BuildIpv6UdpHeaders;
using capture::ChecksumOf;
using capture::ChecksumSum;
using capture::Ipv4UdpHeaders;
using capture::Ipv6UdpEnd;
using capture::Ipv6UdpHeaders;

// A UDP socket on 127.0.0.1 (or ::1) at a port the kernel chose, read without waiting. Its
// buffer holds a few thousand small datagrams.
struct Receiver {
  int family;
  posix::UniqueFd socket{::socket(family, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0)};
  std::uint16_t port = 0;

  explicit Receiver(int family_ = AF_INET) : family(family_) {
    const int buffer_bytes = 4 * 1024 * 1024;  // net.core.rmem_max may grant less
    ::setsockopt(socket.Get(), SOL_SOCKET, SO_RCVBUF, &buffer_bytes, sizeof buffer_bytes);
    sockaddr_storage at{};
    at.ss_family = static_cast<sa_family_t>(family);
    if (family == AF_INET) {
      reinterpret_cast<sockaddr_in&>(at).sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    } else {
      reinterpret_cast<sockaddr_in6&>(at).sin6_addr = in6addr_loopback;
    }
    socklen_t length = sizeof at;
    if (::bind(socket.Get(), reinterpret_cast<sockaddr*>(&at), sizeof at) != 0 ||
        ::getsockname(socket.Get(), reinterpret_cast<sockaddr*>(&at), &length) != 0) {
      throw std::runtime_error("cannot bind a receiver");
    }
    port = ntohs(family == AF_INET ? reinterpret_cast<sockaddr_in&>(at).sin_port
                                   : reinterpret_cast<sockaddr_in6&>(at).sin6_port);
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
  // The payloads waiting, each with its source: "payload from ADDRESS port PORT".
  std::string ReceivedWithSources() const {
    std::string text;
    char buffer[2048];
    sockaddr_storage from{};
    socklen_t from_length = sizeof from;
    for (ssize_t got = 0; (got = ::recvfrom(socket.Get(), buffer, sizeof buffer, 0,
                                            reinterpret_cast<sockaddr*>(&from), &from_length)) >= 0;
         from_length = sizeof from) {
      char address[INET6_ADDRSTRLEN] = {};
      const bool v4 = from.ss_family == AF_INET;
      const auto& v4_from = reinterpret_cast<const sockaddr_in&>(from);
      const auto& v6_from = reinterpret_cast<const sockaddr_in6&>(from);
      ::inet_ntop(from.ss_family,
                  v4 ? static_cast<const void*>(&v4_from.sin_addr) : &v6_from.sin6_addr, address,
                  sizeof address);
      text += std::string(buffer, static_cast<std::size_t>(got)) + " from " + address + " port " +
              std::to_string(ntohs(v4 ? v4_from.sin_port : v6_from.sin6_port)) + "\n";
    }
    return text;
  }
};

capture::ReceivedDatagram From(const char* exporter, const std::string& payload) {
  return {{reinterpret_cast<const std::uint8_t*>(payload.data()), payload.size()},
          test_support::Endpoint(exporter),
          0};
}

ForwardDestination To(const Receiver& receiver, const char* from) {
  const char* address = receiver.family == AF_INET ? "127.0.0.1" : "::1";
  ForwardDestination destination{*IpAddress::FromText(address), receiver.port, std::nullopt,
                                 std::string(address) + ":" + std::to_string(receiver.port)};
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
  forwarder.Forward({too_large, test_support::Endpoint("192.0.2.1"), 0});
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

TEST(DatagramForwarder, RawCopiesKeepTheExportersAddressAndPortOfEitherIpVersion) {
  if (!test_support::CanMakeNetworkNamespaces()) {
    GTEST_SKIP() << "needs root for a network namespace and a raw socket";
  }
  // In a network of its own: copies with made-up sources reach nothing else. Each exporter's
  // copy goes to the destination of its version; the other is counted as failed, and said. The
  // kernel checks the UDP checksum of a raw packet looped back: one wrong is not received.
  const std::string report = test_support::RunInPrivateNetwork([] {
    const Receiver four(AF_INET), six(AF_INET6);
    DatagramForwarder forwarder({To(four, nullptr), To(six, nullptr)}, true);
    const std::string odd_length = "v5 datagram";
    forwarder.Forward(
        {{reinterpret_cast<const std::uint8_t*>(odd_length.data()), odd_length.size()},
         test_support::Endpoint("127.0.0.5", 40000),
         0});
    forwarder.Forward(From("2001:db8::7", "IPFIX datagram"));
    forwarder.Finish();
    std::string text = four.ReceivedWithSources() + six.ReceivedWithSources();
    for (const ForwardFigures& figures : forwarder.Figures()) {
      text += std::to_string(figures.forwarded) + " " + std::to_string(figures.failed) + "\n";
    }
    return text + forwarder.EndText();
  });
  const std::string received_and_counted =
      "v5 datagram from 127.0.0.5 port 40000\n"
      "IPFIX datagram from 2001:db8::7 port 2055\n"
      "1 1\n"
      "1 1\n";
  EXPECT_EQ(report.substr(0, received_and_counted.size()), received_and_counted) << report;
  EXPECT_NE(report.find("\nambrel: 2 copies were not sent: with --forward-from-source a copy keeps "
                        "its exporter's address, so it goes only to destinations of the same IP "
                        "version\n"),
            std::string::npos)
      << report;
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

// What a receiver checks: the UDP checksum over the pseudo-header of the packet's version (its
// addresses, protocol and UDP length), the header and the payload sums to zero.
std::uint16_t UdpChecksumCheck(std::span<const std::uint8_t> addresses,
                               std::span<const std::uint8_t> udp) {
  const std::uint32_t sum = ChecksumSum(addresses) + IPPROTO_UDP + udp.size();
  return ChecksumOf(ChecksumSum(udp, sum));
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
  EXPECT_EQ(UdpChecksumCheck({packet.data() + 12, 8}, {packet.data() + 20, 13}), 0);
  EXPECT_EQ(packet[20] << 8 | packet[21], 40000);
  EXPECT_EQ(packet[22] << 8 | packet[23], 2055);
  EXPECT_FALSE(BuildIpv4UdpHeaders({}, {}, 65508, 0, headers));
}

TEST(BuildIpv6UdpHeaders, HeadersAndChecksumAsReceiversCheckThem) {
  const std::vector<std::uint8_t> payload = {0x00, 0x0A, 0x00, 0x10, 0xFF, 0xFF, 0x01};
  Ipv6UdpEnd source{.address = IpAddress::FromText("2001:db8::7")->bytes, .port = 40000};
  Ipv6UdpEnd destination{.address = IpAddress::FromText("2001:db8:1::1")->bytes, .port = 4739};
  Ipv6UdpHeaders headers;
  ASSERT_TRUE(
      BuildIpv6UdpHeaders(source, destination, payload.size(), ChecksumSum(payload), headers));
  std::vector<std::uint8_t> packet(headers.begin(), headers.end());
  packet.insert(packet.end(), payload.begin(), payload.end());
  EXPECT_EQ(packet[0], 0x60);
  EXPECT_EQ(packet[4] << 8 | packet[5], 8 + 7);  // payload length: UDP header and payload
  EXPECT_EQ(packet[6], IPPROTO_UDP);
  EXPECT_EQ(std::vector<std::uint8_t>(packet.begin() + 8, packet.begin() + 24),
            std::vector<std::uint8_t>(source.address.begin(), source.address.end()));
  EXPECT_EQ(UdpChecksumCheck({packet.data() + 8, 32}, {packet.data() + 40, 15}), 0);
  EXPECT_FALSE(BuildIpv6UdpHeaders(source, destination, 65528, 0, headers));
  EXPECT_TRUE(BuildIpv6UdpHeaders(source, destination, 65527, 0, headers));
}

}  // namespace
}  // namespace cli
