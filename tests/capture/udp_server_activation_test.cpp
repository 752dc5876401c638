// Activation: what binds, what is refused, and that a refusal leaves nothing running or bound.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <string>

#include "capture/udp/udp_server.h"
#include "capture/udp/udp_socket.h"
#include "tests/capture/delivery_log.h"
#include "tests/support/thread_state.h"

namespace capture_test {
namespace {

using capture::EIdCouldNotBindSocket;
using capture::UdpServer;

// ExpectRefused compares this with the whole of what(), so the server's wording and this text must
// change together.
constexpr const char* kInUseText = "Could not bind socket. Address and port are already in use.";

// Activates a server of one binding that must be refused; checks the error and that it left no
// thread, no activity and no end notice behind.
void ExpectRefused(const std::string& ip, int port, const std::string& expected_text) {
  SCOPED_TRACE(ip + " port " + std::to_string(port));
  // Counted before the server exists, so that a thread left behind by the refused activation shows
  // as a difference below.
  const std::size_t threads_before = test_support::ThreadIds().size();
  // Declared before the server, whose callback holds a reference to it, so it outlives the server.
  bool ended_called = false;
  UdpServer server;
  capture::UdpBinding& binding = server.AddBinding();
  binding.IP = ip;
  binding.Port = port;
  server.SetOnListenerEnded([&ended_called] { ended_called = true; });
  try {
    server.SetActive(true);
    ADD_FAILURE() << "activation succeeded, bound port " << server.BoundPort();
  } catch (const EIdCouldNotBindSocket& error) {
    EXPECT_EQ(error.what(), expected_text);
  }
  EXPECT_FALSE(server.Active());
  // A server whose activation was refused has no listener, and that state must read as ended.
  EXPECT_TRUE(server.ListenerEnded());
  // The server is still alive here, so an equal count shows that the refusal itself cleaned up and
  // not the destructor.
  EXPECT_EQ(test_support::ThreadIds().size(), threads_before);
  EXPECT_FALSE(ended_called);
}

// Hands back the server it was given, so a caller can chain BoundPort(). With port 0 the kernel
// picks a free port, which only BoundPort() then tells.
UdpServer& Activated(UdpServer& server, const std::string& ip, int port = 0) {
  capture::UdpBinding& binding = server.AddBinding();
  binding.IP = ip;
  binding.Port = port;
  server.SetActive(true);
  return server;
}

TEST(UdpServerActivation, APortInUseIsRefused) {
  struct Case {
    const char* holder_ip;
    const char* second_ip;
  };
  // The wildcard address covers loopback, so the two mixed pairs must collide in either order,
  // just as the equal ones do.
  for (const Case c : {Case{"127.0.0.1", "127.0.0.1"}, Case{"127.0.0.1", "0.0.0.0"},
                       Case{"0.0.0.0", "127.0.0.1"}, Case{"0.0.0.0", "0.0.0.0"}}) {
    UdpServer holder;
    Activated(holder, c.holder_ip);
    ExpectRefused(c.second_ip, holder.BoundPort(), kInUseText);
  }
}

TEST(UdpServerActivation, AnAddressThatIsNoLocalIPv4AddressIsRefused) {
  for (const char* ip :
       {"", "localhost", "127.0.0", "127.0.0.1.1", "256.0.0.1", "127.0.0.-1", " 127.0.0.1",
        "127.0.0.1 ", "127.000.0.1", "0x7f.0.0.1", "127.1", "::1", "127.0.0.1:5000"}) {
    ExpectRefused(ip, 0, "Could not bind socket. The address is not an IPv4 address.");
  }
  // The length is 9 for the address, 1 for the NUL and 7 for "trailer". Passing it keeps the NUL
  // inside the string; code that read the string only up to the NUL would see a valid 127.0.0.1.
  ExpectRefused(std::string("127.0.0.1\0trailer", 17), 0,
                "Could not bind socket. The address is not an IPv4 address.");
  // This one is well formed but lies in a range reserved for documentation, so it is refused for
  // not being local and gets the other text.
  ExpectRefused("192.0.2.1", 0,
                "Could not bind socket. 192.0.2.1 is not an address of this machine.");
}

TEST(UdpServerActivation, APortOutsideTheUdpRangeIsRefusedNotWrapped) {
  // Cut to 16 bits these would turn into valid ports: 65536 + 4000 would bind 4000, and -1 would
  // bind 65535.
  for (const int port : {-1, 65536, 65536 + 4000, 70000, INT_MAX, INT_MIN}) {
    ExpectRefused(
        "127.0.0.1", port,
        "Could not bind socket. " + std::to_string(port) + " is not a UDP port (0 to 65535).");
  }
}

TEST(UdpServerActivation, AFailedBindingReleasesTheOnesBoundBeforeIt) {
  UdpServer holder;
  Activated(holder, "127.0.0.1");
  int free_port = 0;
  {
    UdpServer probe;
    free_port = Activated(probe, "127.0.0.1").BoundPort();
  }

  UdpServer server;
  capture::UdpBinding& first = server.AddBinding();
  first.IP = "127.0.0.1";
  first.Port = free_port;
  capture::UdpBinding& second = server.AddBinding();
  second.IP = "127.0.0.1";
  second.Port = holder.BoundPort();
  // The first binding can be bound and the second collides with the holder, so the failure comes
  // when one port is already taken.
  EXPECT_THROW(server.SetActive(true), EIdCouldNotBindSocket);

  // The failed server is still in scope, so the port can be free only if the refusal released it.
  UdpServer again;
  EXPECT_NO_THROW(Activated(again, "127.0.0.1", free_port)) << "port " << free_port;
}

TEST(UdpServerActivation, BindsTheRequestedPortAndReportsIt) {
  int port = 0;
  {
    UdpServer probe;
    port = Activated(probe, "127.0.0.1").BoundPort();
  }
  UdpServer server;
  Activated(server, "0.0.0.0", port);
  EXPECT_TRUE(server.Active());
  EXPECT_FALSE(server.ListenerEnded());
  EXPECT_EQ(server.BoundPort(), port);
}

int RmemMax() {
  std::ifstream file("/proc/sys/net/core/rmem_max");
  int bytes = 0;
  file >> bytes;
  return bytes;
}

TEST(UdpServerActivation, AsksForALargeReceiveBuffer) {
  UdpServer server;
  Activated(server, "127.0.0.1");
  const int granted = server.ReceiveBufferBytes();
  RecordProperty("receive_buffer_bytes", granted);
  std::cout << "SO_RCVBUF granted: " << granted << " bytes (net.core.rmem_max " << RmemMax()
            << ")\n";
  // Unprivileged, the kernel caps the ask at rmem_max; it reports twice what was set.
  EXPECT_GE(granted, 2 * std::min(UdpServer::kReceiveBufferBytes, RmemMax()));
}

TEST(UdpServerActivation, ConfigurationIsForAnInactiveServerOnly) {
  UdpServer server;
  EXPECT_THROW(server.BoundPort(), std::out_of_range);
  Activated(server, "127.0.0.1");
  EXPECT_THROW(server.AddBinding(), std::logic_error);
  EXPECT_THROW(server.SetOnUDPRead({}), std::logic_error);
  EXPECT_THROW(server.SetOnListenerEnded({}), std::logic_error);
  // One binding exists, so 0 is the only valid index.
  EXPECT_THROW(server.BoundPort(1), std::out_of_range);
  server.SetActive(false);
  EXPECT_NO_THROW(server.AddBinding());
}

}  // namespace
}  // namespace capture_test
