// ambrel listen --forward with real downstream collectors: Debian's nfcapd (read back with
// nfdump), a second ambrel listen and a plain socket, all inside a network namespace the test
// makes, so the exporter can have an address of its own (127.0.0.5).

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <ctime>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "posix/unique_fd.h"
#include "tests/cli/ambrel_runner.h"
#include "tests/support/background_process.h"
#include "tests/support/child_process.h"
#include "tests/support/private_network.h"
#include "tests/support/temp_dir.h"
#include "tests/support/udp_ports.h"
#include "tests/support/wait_until.h"

namespace cli_test {
namespace {

using namespace std::chrono_literals;
using json = nlohmann::json;

constexpr const char* kNfcapd = "/usr/bin/nfcapd";
constexpr const char* kNfdump = "/usr/bin/nfdump";
constexpr const char* kExporter = "127.0.0.5";
constexpr std::uint16_t kListened = 2055;
constexpr std::uint16_t kNfcapdPort = 9995;
constexpr std::uint16_t kSecondAmbrelPort = 9996;
constexpr std::uint16_t kSocketPort = 9997;
constexpr int kDatagrams = 40;
constexpr int kRecords = 3;

posix::UniqueFd BoundUdpSocket(const char* address, std::uint16_t port) {
  posix::UniqueFd socket(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_port = htons(port);
  ::inet_pton(AF_INET, address, &at.sin_addr);
  if (socket.Get() < 0 || ::bind(socket.Get(), reinterpret_cast<sockaddr*>(&at), sizeof at) != 0) {
    throw std::runtime_error(std::string("cannot bind ") + address);
  }
  return socket;
}

// Export datagrams that differ from each other in every record.
std::vector<std::vector<std::uint8_t>> ExportDatagrams() {
  std::vector<std::vector<std::uint8_t>> datagrams;
  const auto now = static_cast<std::uint32_t>(std::time(nullptr));
  for (int i = 0; i < kDatagrams; ++i) {
    std::vector<nf5::FlowRecord> records;
    for (int j = 0; j < kRecords; ++j) {
      nf5::FlowRecord record = ExampleFlowRecord();
      record.srcaddr = {10, 0, static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(j + 1)};
      record.dOctets = static_cast<std::uint32_t>(1000 + i * 10 + j);
      records.push_back(record);
    }
    datagrams.push_back(
        nf5::EncodeDatagram({.SysUptime = 60'000,
                             .unix_secs = now,
                             .flow_sequence = static_cast<std::uint32_t>(i * kRecords)},
                            records));
  }
  return datagrams;
}

// The octets of every record ExportDatagrams writes.
std::uint64_t SentOctets() {
  std::uint64_t octets = 0;
  for (int i = 0; i < kDatagrams; ++i) {
    for (int j = 0; j < kRecords; ++j) {
      octets += static_cast<std::uint64_t>(1000 + i * 10 + j);
    }
  }
  return octets;
}

void WaitForSocket(std::uint16_t port, const std::string& what) {
  if (!test_support::WaitUntil(
          [port] { return test_support::UdpReceiveQueueBytes(port).has_value(); }, 10s)) {
    throw std::runtime_error(what + " did not bind port " + std::to_string(port));
  }
}

// What arrived at the plain socket: each datagram's bytes, and the sources seen.
json ReadCopies(int socket, int expected) {
  json copies = json::array();
  std::set<std::string> sources;
  for (int got = 0; got < expected; ++got) {
    pollfd ready{socket, POLLIN, 0};
    if (::poll(&ready, 1, 5000) != 1) {
      break;
    }
    std::vector<std::uint8_t> bytes(65536);
    sockaddr_in from{};
    socklen_t from_length = sizeof from;
    const ssize_t size = ::recvfrom(socket, bytes.data(), bytes.size(), 0,
                                    reinterpret_cast<sockaddr*>(&from), &from_length);
    bytes.resize(static_cast<std::size_t>(std::max<ssize_t>(size, 0)));
    copies.push_back(bytes);
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &from.sin_addr, text, sizeof text);
    sources.insert(text);
  }
  return {{"copies", copies}, {"sources", sources}};
}

// Flow lines without their times (the receive time, and the start and end a v5 record gives
// relative to it), which differ from one receiver to the next.
std::vector<std::string> FlowsWithoutTimes(const std::string& out) {
  std::vector<std::string> flows;
  for (const std::string& line : Lines(out)) {
    std::size_t at = 0;
    for (int field = 0; field < 3; ++field) {
      at = line.find(',', at) + 1;
    }
    flows.push_back(line.substr(at));
  }
  return flows;
}

// Runs the whole chain inside a private network and reports what each receiver got.
json RunChain(bool keep_source) {
  return json::parse(test_support::RunInPrivateNetwork([keep_source] {
    const test_support::TempDir folder;
    const std::string flows = folder.File("flows");
    std::filesystem::create_directory(flows);
    test_support::BackgroundProcess nfcapd(
        {kNfcapd, "-w", flows, "-b", "127.0.0.1", "-p", std::to_string(kNfcapdPort)},
        folder.File("nfcapd.log"));
    WaitForSocket(kNfcapdPort, "nfcapd");
    const std::vector<std::string> listen_lines = {"listen",   "--bind", "127.0.0.1", "--flows",
                                                   "--format", "csv",    "--time",    "utc"};
    std::vector<std::string> second = {KA_AMBREL_PATH};
    second.insert(second.end(), listen_lines.begin(), listen_lines.end());
    second.insert(second.end(), {"--port", std::to_string(kSecondAmbrelPort), "--count",
                                 std::to_string(kDatagrams)});
    test_support::ChildProcess second_ambrel(second, kFixedEnvironment);
    WaitForSocket(kSecondAmbrelPort, "the second ambrel");
    const posix::UniqueFd plain = BoundUdpSocket("127.0.0.1", kSocketPort);

    std::vector<std::string> first = second;
    first.resize(1 + listen_lines.size());
    first.insert(first.end(),
                 {"--port", std::to_string(kListened), "--count", std::to_string(kDatagrams)});
    for (const std::uint16_t port : {kNfcapdPort, kSecondAmbrelPort, kSocketPort}) {
      first.insert(first.end(), {"--forward", "127.0.0.1:" + std::to_string(port)});
    }
    if (keep_source) {
      first.push_back("--forward-from-source");
    }
    test_support::ChildProcess forwarding(first, kFixedEnvironment);
    WaitForSocket(kListened, "the forwarding ambrel");

    const std::vector<std::vector<std::uint8_t>> sent = ExportDatagrams();
    const posix::UniqueFd exporter = BoundUdpSocket(kExporter, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(kListened);
    ::inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
    for (const std::vector<std::uint8_t>& datagram : sent) {
      ::sendto(exporter.Get(), datagram.data(), datagram.size(), 0,
               reinterpret_cast<sockaddr*>(&to), sizeof to);
      std::this_thread::sleep_for(1ms);  // nfcapd reads one datagram at a time
    }
    json report = ReadCopies(plain.Get(), kDatagrams);
    const test_support::ChildResult forwarded = forwarding.Wait(15s);
    const test_support::ChildResult second_result = second_ambrel.Wait(15s);
    nfcapd.Stop();  // writes its file
    const test_support::ChildResult dumped =
        test_support::RunChild({kNfdump, "-R", flows, "-q", "-N", "-o", "fmt:%ra %byt"}, 20s);
    report["sent"] = sent;
    report["forwarding_status"] = forwarded.exit_status;
    report["forwarding_out"] = forwarded.out;
    report["forwarding_err"] = forwarded.err;
    report["second_status"] = second_result.exit_status;
    report["second_out"] = second_result.out;
    report["nfdump"] = dumped.out + dumped.err;
    return report.dump();
  }));
}

bool ChainRuns() {
  return test_support::CanMakeNetworkNamespaces() && ::access(kNfcapd, X_OK) == 0 &&
         ::access(kNfdump, X_OK) == 0;
}

class AmbrelForward : public testing::TestWithParam<bool> {};

TEST_P(AmbrelForward, EveryReceiverGetsEveryDatagramByteForByte) {
  if (!ChainRuns()) {
    GTEST_SKIP() << "needs root for a network namespace, and Debian's nfdump";
  }
  const bool keep_source = GetParam();
  const json report = RunChain(keep_source);
  const std::string source = keep_source ? kExporter : "127.0.0.1";

  EXPECT_EQ(report["copies"], report["sent"]) << "the plain socket's copies differ";
  EXPECT_EQ(report["sources"], json::array({source}));

  ASSERT_EQ(report["forwarding_status"], 0) << report["forwarding_err"];
  ASSERT_EQ(report["second_status"], 0) << report["second_out"];
  const std::vector<std::string> original = FlowsWithoutTimes(report["forwarding_out"]);
  EXPECT_EQ(original.size(), 1u + kDatagrams * kRecords);
  EXPECT_EQ(FlowsWithoutTimes(report["second_out"]), original);
  EXPECT_NE(report["forwarding_err"].get<std::string>().find(
                keep_source ? "with the exporter's address as source" : "from this host's address"),
            std::string::npos)
      << report["forwarding_err"];

  // nfcapd: every flow, each credited to the exporter the copies carry.
  std::uint64_t octets = 0;
  int flows = 0;
  for (const std::string& line : Lines(report["nfdump"])) {
    std::istringstream fields(line);
    std::string router;
    std::uint64_t bytes = 0;
    if (fields >> router >> bytes) {
      EXPECT_EQ(router, source) << line;
      octets += bytes;
      ++flows;
    }
  }
  EXPECT_EQ(flows, kDatagrams * kRecords) << report["nfdump"];
  EXPECT_EQ(octets, SentOctets()) << report["nfdump"];
}

INSTANTIATE_TEST_SUITE_P(FromThisHostAndFromTheExporter, AmbrelForward, testing::Bool());

TEST(AmbrelForwardRefusal, ADestinationThatIsTheListenedPortOfThisHost) {
  const std::uint16_t port = test_support::FreeUdpPort();
  const std::string listened = std::to_string(port);
  for (const std::string& destination : {"127.0.0.1:" + listened, "127.0.0.9:" + listened,
                                         "0.0.0.0:" + listened, "localhost:" + listened}) {
    const test_support::ChildResult result =
        RunAmbrel({"listen", "--bind", "127.0.0.1", "--port", listened, "--forward", destination});
    EXPECT_EQ(result.exit_status, 1) << destination;
    EXPECT_NE(result.err.find("is this host's port " + listened +
                              ", which this listen receives on: the copies would come back"),
              std::string::npos)
        << result.err;
  }
}

TEST(AmbrelForwardRefusal, KeepingTheSourceWithoutCapNetRawSaysSoInOneLine) {
  if (::geteuid() != 0 || ::access("/usr/bin/setpriv", X_OK) != 0) {
    GTEST_SKIP() << "needs root to drop CAP_NET_RAW from, and setpriv";
  }
  const std::uint16_t port = test_support::FreeUdpPort();
  const test_support::ChildResult result = test_support::RunChild(
      {"/usr/bin/setpriv", "--bounding-set=-net_raw", "--inh-caps=-net_raw", KA_AMBREL_PATH,
       "listen", "--bind", "127.0.0.1", "--port", std::to_string(port), "--forward", "127.0.0.1:9",
       "--forward-from-source"});
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_EQ(result.err,
            std::string("ambrel: --forward-from-source needs root or CAP_NET_RAW to send copies "
                        "with the exporter's address: run as root, or grant it with \"setcap "
                        "cap_net_raw+ep ") +
                KA_AMBREL_PATH +
                "\"; without --forward-from-source the copies leave from this host's address\n");
}

}  // namespace
}  // namespace cli_test
