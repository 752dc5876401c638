/*
 * Runs a MetricsEndpoint on loopback and checks what it answers, which addresses it accepts and
 * how it stops. Ordinary requests go through Get, which opens a new HTTP connection for each call.
 * Malformed, oversized and unfinished requests go through Connect, SendAll and ReceiveAll, which
 * work on a plain socket and show when the server closes it. The endpoint under test must be
 * listening before a client is made, since the clients take its port from it.
 */
#include "cli/metrics/metrics_endpoint.h"

#include <httplib.h>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <atomic>
#include <chrono>
#include <future>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "posix/unique_fd.h"

namespace {

using cli::MetricsEndpoint;

using namespace std::chrono_literals;

// A raw TCP client of the endpoint, for requests no well-behaved client sends. Its receives give
// up after 10 s.
posix::UniqueFd Connect(const MetricsEndpoint& endpoint) {
  posix::UniqueFd socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(endpoint.Port());
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const timeval limit{.tv_sec = 10, .tv_usec = 0};
  ::setsockopt(socket.Get(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  // The failure is recorded without leaving the function, which has to return a socket; the caller
  // then works on an unconnected one and its own checks fail too.
  if (::connect(socket.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    ADD_FAILURE() << "cannot connect to the endpoint";
  }
  return socket;
}

// Sends as much as the socket takes; the bytes it took.
std::size_t SendAll(int socket, const std::string& bytes) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    // Without MSG_NOSIGNAL, writing to a connection the server has closed would raise SIGPIPE and
    // end the whole test program. With it, send fails and the short count tells the caller.
    const ssize_t now = ::send(socket, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (now <= 0) {
      break;
    }
    sent += static_cast<std::size_t>(now);
  }
  return sent;
}

// Everything the server sends until it closes (or 10 s pass without a byte).
std::string ReceiveAll(int socket) {
  std::string received;
  char chunk[4096];
  ssize_t got = 0;
  // 0 is an orderly close and -1 a timeout or reset; either ends the loop, and what came before is
  // kept.
  while ((got = ::recv(socket, chunk, sizeof chunk, 0)) > 0) {
    received.append(chunk, static_cast<std::size_t>(got));
  }
  return received;
}

std::string StatusLineOf(const std::string& answer) {
  // Without a line end, find gives npos and the whole answer is returned; an empty answer gives an
  // empty line.
  return answer.substr(0, answer.find("\r\n"));
}

httplib::Result Get(const MetricsEndpoint& endpoint, const std::string& path) {
  httplib::Client client(endpoint.Address(), endpoint.Port());
  client.set_connection_timeout(5);
  client.set_read_timeout(5);
  return client.Get(path);
}

TEST(MetricsEndpoint, ServesTheCallbackTextOnEveryScrape) {
  std::atomic<int> scrapes = 0;
  // The count in the body shows that the callback ran once for each scrape; a stored text would
  // fail the second pass. It is atomic because the callback need not run on the test's thread.
  MetricsEndpoint endpoint([&] { return "ambrel_scrapes " + std::to_string(++scrapes) + "\n"; });
  EXPECT_EQ(endpoint.Address(), "127.0.0.1");
  ASSERT_NE(endpoint.Port(), 0);
  EXPECT_EQ(endpoint.Authority(), "127.0.0.1:" + std::to_string(endpoint.Port()));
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
  // An answer must have come at all before its status can be read. The exact 405 is checked with
  // the raw requests further down.
  ASSERT_TRUE(post);
  EXPECT_NE(post->status, 200);
}

TEST(MetricsEndpoint, AFailingCallbackIsAServerError) {
  // The exception's text becomes the body, with a newline added.
  MetricsEndpoint endpoint(
      []() -> std::string { throw std::runtime_error("figures unavailable"); });
  const auto result = Get(endpoint, "/metrics");
  ASSERT_TRUE(result);
  EXPECT_EQ(result->status, 500);
  EXPECT_EQ(result->body, "figures unavailable\n");
}

TEST(MetricsEndpoint, RefusesAPortInUseAndAddressesThatAreNotNumeric) {
  // Holds its port until the end of the test, so the second bind meets a live listener.
  MetricsEndpoint first([] { return std::string(); });
  // Not shared with a second listener, as SO_REUSEPORT would.
  EXPECT_THROW(MetricsEndpoint([] { return std::string(); }, "127.0.0.1", first.Port()),
               std::system_error);
  // Text that is no plain numeric address is an invalid_argument; a well-formed address that
  // cannot be bound is a system_error. The two must stay distinct.
  for (const char* address : {"localhost", "", "127.0.0.1:80", "1.2.3", "$(reboot)"}) {
    EXPECT_THROW(MetricsEndpoint([] { return std::string(); }, address), std::invalid_argument)
        << address;
  }
  // 192.0.2.1 is not on this machine.
  EXPECT_THROW(MetricsEndpoint([] { return std::string(); }, "192.0.2.1"), std::system_error);
}

TEST(MetricsEndpoint, ListensOnAGivenPortAndOnIpv6Loopback) {
  // Finds a free port by letting an endpoint pick one. Stop has to release it, or the next
  // constructor would throw.
  MetricsEndpoint picked([] { return std::string(); });
  const std::uint16_t port = picked.Port();
  picked.Stop();
  MetricsEndpoint fixed([] { return std::string("fixed 1\n"); }, "127.0.0.1", port);
  EXPECT_EQ(fixed.Port(), port);
  EXPECT_EQ(Get(fixed, "/metrics")->body, "fixed 1\n");

  std::unique_ptr<MetricsEndpoint> v6;
  // Only a system_error skips the rest: if "::1" were refused as badly written, the
  // invalid_argument would still fail the test.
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
  // Keeps the connection open after the answer, so the first Stop meets a client that is still
  // connected.
  client.set_keep_alive(true);
  ASSERT_TRUE(client.Get("/metrics"));
  endpoint.Stop();
  endpoint.Stop();
  // A new client, so that the refusal concerns a new connection and not the old one being closed.
  httplib::Client late(endpoint.Address(), endpoint.Port());
  late.set_connection_timeout(2);
  EXPECT_FALSE(late.Get("/metrics"));
}

TEST(MetricsEndpoint, RefusesBodiesAndOversizedHeadsFromTheHeadAlone) {
  MetricsEndpoint endpoint([] { return std::string("x 1\n"); });
  // 150 short lines come to about 2.4 KB, far less than the 9000 characters of the X-Long case, so
  // it is their number that draws the 431.
  const std::string many_lines = [] {
    std::string head = "GET /metrics HTTP/1.1\r\n";
    for (int i = 0; i < 150; ++i) {
      head += "X-Filler-" + std::to_string(i) + ": 1\r\n";
    }
    return head + "\r\n";
  }();
  struct Case {
    std::string request;
    std::string status_line;
  };
  // None of these sends a body, so each answer must rest on the head. The method is judged before
  // the length: the POST announcing 200000000 bytes gets 405, not 413. A Content-Length of 0
  // counts as no body, and bare newlines and a query are accepted.
  const Case cases[] = {
      {"GET /metrics HTTP/1.1\r\nHost: x\r\n\r\n", "HTTP/1.1 200 OK"},
      {"GET /metrics?name=x HTTP/1.0\n\n", "HTTP/1.1 200 OK"},
      {"GET /metrics HTTP/1.1\r\nContent-Length: 0\r\n\r\n", "HTTP/1.1 200 OK"},
      {"POST /metrics HTTP/1.1\r\nContent-Length: 200000000\r\n\r\n",
       "HTTP/1.1 405 Method Not Allowed"},
      {"GET /metrics HTTP/1.1\r\nContent-Length: 5\r\n\r\n", "HTTP/1.1 413 Content Too Large"},
      {"GET /metrics HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n",
       "HTTP/1.1 413 Content Too Large"},
      {"GET /metrics HTTP/1.1\r\nContent-Length: -1\r\n\r\n", "HTTP/1.1 400 Bad Request"},
      {"GET /metrics\r\n\r\n", "HTTP/1.1 400 Bad Request"},
      {"GET /metrics HTTP/1.1\r\nno colon\r\n\r\n", "HTTP/1.1 400 Bad Request"},
      {"GET /metrics HTTP/1.1\r\nX-Long: " + std::string(9000, 'a') + "\r\n\r\n",
       "HTTP/1.1 431 Request Header Fields Too Large"},
      {many_lines, "HTTP/1.1 431 Request Header Fields Too Large"},
  };
  for (const Case& c : cases) {
    // Each case needs its own connection, because ReceiveAll reads until the server closes it.
    const posix::UniqueFd client = Connect(endpoint);
    SendAll(client.Get(), c.request);
    EXPECT_EQ(StatusLineOf(ReceiveAll(client.Get())), c.status_line) << c.request.substr(0, 80);
  }
}

TEST(MetricsEndpoint, NeverReadsABodyIntoMemory) {
  MetricsEndpoint endpoint([] { return std::string("x 1\n"); });
  const posix::UniqueFd client = Connect(endpoint);
  SendAll(client.Get(), "POST /metrics HTTP/1.1\r\nContent-Length: 1000000000\r\n\r\n");
  // The answer comes before any of the body is sent...
  char first[12] = {};
  // MSG_WAITALL waits for all 12 characters of "HTTP/1.1 405", which could otherwise arrive in
  // pieces.
  ASSERT_EQ(::recv(client.Get(), first, sizeof first, MSG_WAITALL), 12);
  EXPECT_EQ(std::string(first, sizeof first), "HTTP/1.1 405");
  // ...and the connection is closed: a body of 256 MiB finds no reader after the socket buffers.
  const std::string megabyte(1 << 20, 'b');
  std::size_t sent = 0;
  for (int i = 0; i < 256; ++i) {
    const std::size_t now = SendAll(client.Get(), megabyte);
    sent += now;
    // A short count means that the connection has gone, or sending would have gone on.
    if (now < megabyte.size()) {
      break;
    }
  }
  // Up to 64 of the 256 MiB may vanish into socket buffers; more would mean that someone is
  // reading.
  EXPECT_LT(sent, 64u << 20);
}

TEST(MetricsEndpoint, SlowClientsHoldUpNeitherAScrapeNorTheStop) {
  MetricsEndpoint endpoint([] { return std::string("x 1\n"); });
  // Keeps the four sockets open; destroying one would close it and free the server of that client.
  std::vector<posix::UniqueFd> slow;
  for (int i = 0; i < 4; ++i) {
    slow.push_back(Connect(endpoint));
    SendAll(slow.back().Get(), "GET /met");  // and never more
  }
  const auto scraped = Get(endpoint, "/metrics");
  ASSERT_TRUE(scraped) << httplib::to_string(scraped.error());
  EXPECT_EQ(scraped->body, "x 1\n");

  // A client dribbling its head is cut off when its 5 s are up, however often it sends.
  const posix::UniqueFd dribbling = Connect(endpoint);
  const auto started = std::chrono::steady_clock::now();
  bool cut_off = false;
  while (!cut_off && std::chrono::steady_clock::now() - started < 15s) {
    // One byte every 200 ms keeps the connection from ever falling silent, so a limit on idle time
    // alone would not end it. The 15 s only bound the loop should the cut-off fail.
    cut_off = SendAll(dribbling.Get(), "X") == 0;
    std::this_thread::sleep_for(200ms);
    char byte = 0;
    // 0 means the server has closed; -1 means only that nothing has arrived yet, so the loop goes
    // on.
    cut_off = cut_off || ::recv(dribbling.Get(), &byte, 1, MSG_DONTWAIT) == 0;
  }
  EXPECT_TRUE(cut_off);

  // Stop runs on another thread so that the wait for it can be given a limit.
  auto stopped = std::async(std::launch::async, [&] { endpoint.Stop(); });
  EXPECT_EQ(stopped.wait_for(5s), std::future_status::ready) << "the stop waited for the clients";
}

}  // namespace
