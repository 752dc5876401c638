// The texts of a failed bind, and a refused low port as an ordinary user meets it.
#include "capture/udp/bind_error.h"

#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "capture/udp/udp_socket.h"

namespace capture {
namespace {

TEST(BindFailureText, NamesThePrivilegeOnlyWhereThePortNeedsIt) {
  struct Case {
    int error_number;
    int port;
    std::optional<int> unprivileged_start;
    std::string text;
  };
  const Case cases[] = {
      {EACCES, 80, 1024,
       "Could not bind socket. Port 80 needs root or the CAP_NET_BIND_SERVICE capability "
       "(unprivileged ports start at 1024)."},
      {EACCES, 600, 500, "Could not bind socket. Permission denied."},  // a security module
      {EACCES, 80, std::nullopt, "Could not bind socket. Permission denied."},
      {EADDRINUSE, 2055, 1024, "Could not bind socket. Address and port are already in use."},
      {EADDRNOTAVAIL, 2055, 1024,
       "Could not bind socket. 10.9.9.9 is not an address of this machine."},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(BindFailureText(c.error_number, "10.9.9.9", c.port, c.unprivileged_start), c.text);
  }
}

TEST(BindFailureText, AnOrdinaryUserIsToldWhyALowPortIsRefused) {
  const std::optional<int> start = ReadUnprivilegedPortStart();
  if (::geteuid() == 0 || !start || *start < 2) {
    GTEST_SKIP() << "needs an ordinary user and privileged low ports; the nonroot run covers this";
  }
  try {
    UdpSocket::Bind("127.0.0.1", 1, 0);
    FAIL() << "port 1 was bound";
  } catch (const EIdCouldNotBindSocket& error) {
    EXPECT_EQ(std::string(error.what()),
              "Could not bind socket. Port 1 needs root or the CAP_NET_BIND_SERVICE capability "
              "(unprivileged ports start at " +
                  std::to_string(*start) + ").");
  }
}

}  // namespace
}  // namespace capture
