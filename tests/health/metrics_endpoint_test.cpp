/*
 * Starts real metrics endpoints on local addresses and scrapes them with a cpp-httplib client. The
 * checks cover the answer to a scrape, the refusal of other paths and methods, a callback that
 * throws, the errors for unusable addresses and ports, and stopping. Endpoints listen from
 * construction on, so a test can read the port and connect straight away.
 */
#include "cli/metrics_endpoint.h"

#include <httplib.h>

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <system_error>

namespace {

using cli::MetricsEndpoint;

// Opens a new connection per call. The timeouts turn an endpoint that does not answer into a
// failed result instead of a hanging test.
httplib::Result Get(const MetricsEndpoint& endpoint, const std::string& path) {
  httplib::Client client(endpoint.Address(), endpoint.Port());
  client.set_connection_timeout(5);
  client.set_read_timeout(5);
  return client.Get(path);
}

TEST(MetricsEndpoint, ServesTheCallbackTextOnEveryScrape) {
  // Atomic because the callback runs on another thread: the test's own is blocked in Get
  // meanwhile.
  std::atomic<int> scrapes = 0;
  MetricsEndpoint endpoint([&] { return "ambrel_scrapes " + std::to_string(++scrapes) + "\n"; });
  EXPECT_EQ(endpoint.Address(), "127.0.0.1");
  ASSERT_NE(endpoint.Port(), 0);
  EXPECT_EQ(endpoint.Authority(), "127.0.0.1:" + std::to_string(endpoint.Port()));
  // Two different bodies show that the text is made anew for each scrape and not kept from the
  // first.
  for (const char* body : {"ambrel_scrapes 1\n", "ambrel_scrapes 2\n"}) {
    const auto result = Get(endpoint, "/metrics");
    ASSERT_TRUE(result) << httplib::to_string(result.error());
    EXPECT_EQ(result->status, 200);
    EXPECT_EQ(result->body, body);
    EXPECT_EQ(result->get_header_value("Content-Type"), "text/plain; version=0.0.4; charset=utf-8");
  }
}

TEST(MetricsEndpoint, AnswersNothingButGetMetrics) {
  MetricsEndpoint endpoint([] { return std::string("x 1\n"); });
  EXPECT_EQ(Get(endpoint, "/")->status, 404);
  EXPECT_EQ(Get(endpoint, "/metrics/../etc/passwd")->status, 404);
  httplib::Client client(endpoint.Address(), endpoint.Port());
  const auto post = client.Post("/metrics", "x", "text/plain");
  ASSERT_TRUE(post);
  // Leaves the exact status open; what counts is that a POST does not get the metrics.
  EXPECT_NE(post->status, 200);
}

// The exception must not escape the server's thread. Its message, with a newline added, becomes
// the body of the 500 answer.
TEST(MetricsEndpoint, AFailingCallbackIsAServerError) {
  MetricsEndpoint endpoint(
      []() -> std::string { throw std::runtime_error("figures unavailable"); });
  const auto result = Get(endpoint, "/metrics");
  ASSERT_TRUE(result);
  EXPECT_EQ(result->status, 500);
  EXPECT_EQ(result->body, "figures unavailable\n");
}

TEST(MetricsEndpoint, RefusesAPortInUseAndAddressesThatAreNotNumeric) {
  MetricsEndpoint first([] { return std::string(); });
  // Not shared with a second listener, as SO_REUSEPORT would.
  EXPECT_THROW(MetricsEndpoint([] { return std::string(); }, "127.0.0.1", first.Port()),
               std::system_error);
  // Text that is not a complete numeric address is an invalid argument, which differs from the
  // system_error of a failed bind. "localhost" would need a name lookup, and "1.2.3" is a short
  // form that some parsers accept.
  for (const char* address : {"localhost", "", "127.0.0.1:80", "1.2.3", "$(reboot)"}) {
    EXPECT_THROW(MetricsEndpoint([] { return std::string(); }, address), std::invalid_argument)
        << address;
  }
  // 192.0.2.1 is not on this machine.
  EXPECT_THROW(MetricsEndpoint([] { return std::string(); }, "192.0.2.1"), std::system_error);
}

TEST(MetricsEndpoint, ListensOnAGivenPortAndOnIpv6Loopback) {
  MetricsEndpoint picked([] { return std::string(); });
  const std::uint16_t port = picked.Port();
  // Releases the port, so the next endpoint can bind the same number although this object is still
  // alive.
  picked.Stop();
  MetricsEndpoint fixed([] { return std::string("fixed 1\n"); }, "127.0.0.1", port);
  EXPECT_EQ(fixed.Port(), port);
  EXPECT_EQ(Get(fixed, "/metrics")->body, "fixed 1\n");

  std::unique_ptr<MetricsEndpoint> v6;
  // A machine without IPv6 loopback fails in the constructor, hence the pointer, which lets the
  // endpoint outlive the try block.
  try {
    v6 = std::make_unique<MetricsEndpoint>([] { return std::string("v6 1\n"); }, "::1");
  } catch (const std::system_error&) {
    GTEST_SKIP() << "no IPv6 loopback here";
  }
  // An IPv6 address needs brackets, or its colons would run into the one before the port.
  EXPECT_EQ(v6->Authority(), "[::1]:" + std::to_string(v6->Port()));
  EXPECT_EQ(Get(*v6, "/metrics")->body, "v6 1\n");
}

TEST(MetricsEndpoint, StopsWithAClientConnectedAndStopsOnce) {
  MetricsEndpoint endpoint([] { return std::string("x 1\n"); });
  httplib::Client client(endpoint.Address(), endpoint.Port());
  // Keeps the connection open after the answer, so Stop meets a client that is still connected and
  // must not wait for it to leave.
  client.set_keep_alive(true);
  ASSERT_TRUE(client.Get("/metrics"));
  endpoint.Stop();
  // A second call must do no harm, as when a destructor follows an explicit stop.
  endpoint.Stop();
  // Address and port can still be read after stopping, but a new connection gets no answer.
  httplib::Client late(endpoint.Address(), endpoint.Port());
  late.set_connection_timeout(2);
  EXPECT_FALSE(late.Get("/metrics"));
}

}  // namespace
