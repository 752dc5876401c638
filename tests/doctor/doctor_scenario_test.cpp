// The doctor on real sockets and real loopback traffic. Scenarios whose counters other programs
// could disturb run in a network namespace of their own (root, as in CI).
#include <grp.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "capture/listener/wake_signal.h"
#include "capture/udp/udp_server.h"
#include "capture/udp/udp_socket.h"
#include "doctor/doctor.h"
#include "doctor/doctor_cancel.h"
#include "doctor/doctor_output.h"
#include "doctor/port_holders.h"
#include "doctor/system/fixed_command.h"
#include "doctor/watch/export_format.h"
#include "doctor/watch/packet_watch.h"
#include "tests/capture/loopback_sender.h"
#include "tests/support/port_holder_process.h"
#include "tests/support/private_network.h"
#include "tests/support/softflowd_run.h"
#include "tests/support/udp_ports.h"
#include "tests/support/wait_until.h"
#include "tools/netflow_v5_writer.h"

namespace doctor {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

// The namespace scenarios have the doctor listen on this port. The nft rule and some expected
// verdicts spell out 2055 as text, and one case sends to 2056 as another port, so a new value has
// to be carried there too.
constexpr std::uint16_t kListened = 2055;

// Sends bursts of one datagram to 127.0.0.1:port every 50 ms until destroyed, so that whatever
// part of the time the doctor watches, datagrams come during it.
class RepeatingSender {
 public:
  // The datagram moves into the thread's closure, so the caller's vector need not live on. With
  // burst above 1, the datagrams of a burst go out back to back and the pause follows the last
  // one.
  RepeatingSender(std::uint16_t port, std::vector<std::uint8_t> datagram, int burst = 1)
      : thread_([this, port, datagram = std::move(datagram), burst] {
          const capture_test::LoopbackSender sender;
          while (!stop_) {
            for (int sent = 0; sent < burst; ++sent) {
              sender.Send(port, datagram);
            }
            std::this_thread::sleep_for(50ms);
          }
        }) {}
  // The flag is looked at once per burst, so the join can take the rest of a burst and one 50 ms
  // pause.
  ~RepeatingSender() {
    stop_ = true;
    thread_.join();
  }
  // The thread reads stop_ through this, so the object must stay where it was built.
  RepeatingSender(const RepeatingSender&) = delete;
  RepeatingSender& operator=(const RepeatingSender&) = delete;

 private:
  // Atomic because the destroying thread writes it while the sending thread reads it.
  std::atomic<bool> stop_ = false;
  std::thread thread_;  // last: starts once stop_ exists
};

std::vector<std::uint8_t> NetFlowV5() {
  const nf5::FlowRecord record{.srcaddr = {10, 0, 0, 1}, .dstaddr = {10, 0, 0, 2}, .dPkts = 1};
  return nf5::EncodeDatagram({}, std::span(&record, 1));
}

// A v9 header and one template set describing a two-field template.
std::vector<std::uint8_t> NetFlowV9() {
  return {0, 9, 0, 1,  0, 0, 0, 100, 0, 0,  0, 0, 0, 0, 0, 1, 0, 0, 0, 0,  // header
          0, 0, 0, 16,                                                     // template set
          1, 0, 0, 2,  0, 8, 0, 4,   0, 12, 0, 4};                         // id 256, 2 fields
}

std::vector<std::uint8_t> Text(const std::string& text) {
  return {text.begin(), text.end()};
}

// The default watch of 1 s spans about 20 bursts of a RepeatingSender, one every 50 ms. A scenario
// sets what else it needs on the returned request.
DoctorRequest Request(std::uint16_t port, std::chrono::milliseconds watch = 1s) {
  DoctorRequest request;
  request.address = "127.0.0.1";
  request.port = port;
  request.watch = watch;
  return request;
}

// A missing check comes back as a text that equals no expected status, so the failed comparison
// names it. The field itself must exist and hold a string: operator[] on a const json does not
// cope with an absent key.
std::string Check(const json& report, const std::string& name, const std::string& field) {
  for (const json& check : report["checks"]) {
    if (check["check"] == name) {
      return check[field];
    }
  }
  return "no check " + name;
}

bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// A macro, not a function, because GTEST_SKIP returns from the function it stands in: in a helper
// it would leave the helper and the test would go on.
#define SKIP_UNLESS_ROOT()                                                    \
  if (!test_support::CanMakeNetworkNamespaces()) {                            \
    GTEST_SKIP() << "needs root for a network namespace and a packet socket"; \
  }

TEST(DoctorScenario, NamesTheProcessThatHoldsThePort) {
  const test_support::PortHolderProcess holder("nfcapd");
  const std::string name = "nfcapd (process " + std::to_string(holder.Pid()) + ")";
  EXPECT_EQ(PortHolderNote("127.0.0.1", holder.Port()), "It is held by " + name + ".");
  EXPECT_EQ(PortHolderNote("0.0.0.0", holder.Port()), "It is held by " + name + ".");
  EXPECT_EQ(PortHolderNote("127.0.0.2", holder.Port()), std::nullopt);
  EXPECT_EQ(PortHolderNote("not an address", holder.Port()), std::nullopt);

  const DoctorReport report = RunDoctor(Request(holder.Port(), 100ms));
  EXPECT_EQ(report.cause, ReceptionCause::kPortHeld) << report.verdict;
  EXPECT_TRUE(Has(report.verdict, name)) << report.verdict;
  // These checks are picked by position, so a change in the order of the report's checks breaks
  // this test, unlike those that look a check up by name.
  EXPECT_EQ(report.checks[1].status, CheckStatus::kFail);
  EXPECT_EQ(report.checks[2].status, CheckStatus::kUnknown) << report.checks[2].evidence;
}

TEST(DoctorScenario, ACancelEndsTheWatchAtOnceAndReleasesThePort) {
  // Port 0 lets the kernel choose a port, and the temporary socket closes at the end of this
  // statement, which leaves the number free for the doctor to bind.
  const std::uint16_t port = capture::UdpSocket::Bind("127.0.0.1", 0, 0).Port();  // free now
  capture::WakeSignal cancel;
  // Far longer than the 10 s wait and the 1 s limit below, so a watch that merely ran to its end
  // could not pass for a cancelled one.
  DoctorRequest request = Request(port, 30s);
  request.cancel_fd = cancel.Fd();
  // Raised during the watch: once the doctor holds the port.
  bool watching = false;
  // Neither this nor watching needs a lock: the canceller writes them, and the test reads them
  // only after the join.
  std::chrono::steady_clock::time_point raised;
  std::thread canceller([&] {
    watching = test_support::WaitUntil(
        [port] { return test_support::FindUdpSocket(port).has_value(); }, 10s);
    raised = std::chrono::steady_clock::now();
    // Raised even if the wait gave up after 10 s, so the doctor still ends early and the failed
    // expectation on watching tells why.
    cancel.Raise();
  });
  // An EXPECT rather than an ASSERT, because the test must go on to the join: destroying a thread
  // that is still joinable ends the whole program.
  EXPECT_THROW(RunDoctor(request), DoctorCancelled);
  // Taken before the join, so the time the canceller needs to finish does not count against the
  // doctor.
  const auto ended = std::chrono::steady_clock::now();
  canceller.join();
  EXPECT_TRUE(watching) << "the doctor did not bind port " << port << " within 10 s";
  EXPECT_LT(ended - raised, 1s);
  EXPECT_NO_THROW(capture::UdpSocket::Bind("127.0.0.1", port, 0)) << "the doctor let the port go";
}

TEST(DoctorScenario, RefusesWhatIsNotAnAddressOrPort) {
  DoctorRequest request = Request(kListened);
  // The port is valid here and the address is valid in the request after it, so each exception can
  // be traced to one field.
  request.address = "127.0.0.1; rm -rf /";
  EXPECT_THROW(RunDoctor(request), std::invalid_argument);
  EXPECT_THROW(RunDoctor(Request(0)), std::invalid_argument);
}

TEST(DoctorScenario, DatagramsToAnotherPortGiveTheNoPortsVerdict) {
  SKIP_UNLESS_ROOT();
  // The scenario hands back a string, so the report crosses as JSON text and is parsed here, where
  // the expectations run.
  const json report = json::parse(test_support::RunInPrivateNetwork([] {
    // Declared before the doctor runs and destroyed after the report is built, so the traffic
    // spans the whole watch.
    const RepeatingSender sender(9999, Text("not an export"));
    return DoctorJson(RunDoctor(Request(kListened)));
  }));
  EXPECT_EQ(report["cause"], "other_port") << report.dump();
  EXPECT_TRUE(Has(report["verdict"], "arrived for UDP ports that nobody listens on"))
      << report["verdict"];
  // With no socket on port 9999 the kernel counts the datagrams as having no port, and the
  // doctor's own socket on 2055 stays empty, so both checks fail for the one cause.
  EXPECT_EQ(Check(report, "no_ports", "status"), "fail");
  EXPECT_EQ(Check(report, "socket", "status"), "fail");
  EXPECT_TRUE(Has(Check(report, "packets", "evidence"), "127.0.0.1 sends UDP to port 9999"))
      << Check(report, "packets", "evidence");
}

TEST(DoctorScenario, PacketWatchNamesTheSenderAndItsPort) {
  SKIP_UNLESS_ROOT();
  struct Case {
    const char* name;
    std::vector<std::uint8_t> datagram;
    std::uint16_t to_port;
    std::string cause;
    std::string verdict_part;
  };
  // The last verdict's "1 s" repeats the default watch of Request and has to change with it.
  const Case cases[] = {
      {"v9 to another port", NetFlowV9(), 9996, "other_port",
       "127.0.0.1 sends NetFlow v9 to port 9996"},
      {"v5 to another port", NetFlowV5(), 2056, "other_port",
       "127.0.0.1 sends NetFlow v5 to port 2056"},
      {"v5 to the port", NetFlowV5(), kListened, "arrives", "from 1 sender arrived in 1 s"},
  };
  // A new private network per case keeps the counters and traffic of one case out of the next.
  for (const Case& c : cases) {
    const json report = json::parse(test_support::RunInPrivateNetwork([&] {
      const RepeatingSender sender(c.to_port, c.datagram);
      return DoctorJson(RunDoctor(Request(kListened)));
    }));
    EXPECT_EQ(report["cause"], c.cause) << c.name << ": " << report.dump();
    EXPECT_TRUE(Has(report["verdict"], c.verdict_part)) << c.name << ": " << report["verdict"];
    // Only the cases that miss the port must say where the doctor listens; the second operand lets
    // the case that hits it through.
    EXPECT_TRUE(Has(report["verdict"], "you listen on 127.0.0.1 port 2055") ||
                c.to_port == kListened)
        << c.name << ": " << report["verdict"];
    EXPECT_EQ(Check(report, "packets", "status"), c.to_port == kListened ? "pass" : "fail")
        << c.name;
  }
}

// Over loopback the packet socket sees each datagram leave and arrive: only the arrival counts,
// under the interface it came in on.
TEST(DoctorScenario, PacketWatchCountsEachDatagramOnceWithItsInterface) {
  SKIP_UNLESS_ROOT();
  const std::string seen = test_support::RunInPrivateNetwork([] {
    // Opened before the first send, since a packet socket sees only what passes while it is open.
    // If opening failed, the variant holds the int and std::get throws, which ends the scenario.
    std::variant<PacketWatch, int> opened = PacketWatch::Open();
    PacketWatch& watch = std::get<PacketWatch>(opened);
    const capture_test::LoopbackSender sender;
    for (int sent = 0; sent < 5; ++sent) {
      sender.Send(9996, "ping");
    }
    sender.Send(9997, "last");  // queued after every copy of the five
    // The tally knows only what has been drained, so each try drains first and then looks for the
    // marker datagram.
    const auto last_seen = [&] {
      watch.Drain();
      return !watch.Tally().ToPort(9997).empty();
    };
    if (!test_support::WaitUntil(last_seen, 2s)) {
      return std::string("the datagram to port 9997 was not seen within 2 s");
    }
    std::string text;
    // The rows are joined without a separator, so a second row, for instance under another
    // interface, would also spoil the comparison.
    for (const UdpTraffic& traffic : watch.Tally().ToPort(9996)) {
      text += std::to_string(traffic.datagrams) + " on " + traffic.interface;
    }
    return text;
  });
  // Counting both the leaving and the arriving copy of the five datagrams would give 10.
  EXPECT_EQ(seen, "5 on lo");
}

TEST(DoctorScenario, PacketWatchIsUnknownWithoutThePrivilege) {
  SKIP_UNLESS_ROOT();
  const json report = json::parse(test_support::RunInPrivateNetwork([] {
    constexpr uid_t kNobody = 65534;
    // The order matters: changing the groups and the group id takes the privilege that setuid
    // gives away, so setuid comes last. Going on after a failure would test the doctor with its
    // privilege intact.
    if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) {
      throw std::runtime_error("could not drop to uid 65534");
    }
    ::prctl(PR_SET_DUMPABLE, 1);  // as an ordinary user's program: its own /proc entries readable
    const RepeatingSender sender(9996, NetFlowV9());
    return DoctorJson(RunDoctor(Request(kListened, 300ms)));
  }));
  EXPECT_EQ(Check(report, "packets", "status"), "unknown");
  EXPECT_TRUE(Has(Check(report, "packets", "evidence"), "setcap cap_net_raw+ep /"))
      << Check(report, "packets", "evidence");
  // Port 2055 lies above the privileged range, so binding still works for the ordinary user; only
  // the packet socket is out of reach.
  EXPECT_EQ(Check(report, "port", "status"), "pass");
  // The counters still see the datagrams for the other port.
  EXPECT_EQ(report["cause"], "other_port") << report.dump();
}

TEST(DoctorScenario, OverflowingReceiveBufferGivesTheDropsVerdict) {
  SKIP_UNLESS_ROOT();
  const json report = json::parse(test_support::RunInPrivateNetwork([] {
    // A burst is 50 times 8000 bytes, 400,000 bytes sent without a pause, against a buffer with
    // room for about one datagram, so the reader cannot keep up.
    const RepeatingSender sender(kListened, std::vector<std::uint8_t>(8000, 0x5a), 50);
    DoctorRequest request = Request(kListened);
    request.receive_buffer_bytes = 1;  // the kernel's smallest: room for about one datagram
    return DoctorJson(RunDoctor(request));
  }));
  EXPECT_EQ(report["cause"], "buffer_overflow") << report.dump();
  EXPECT_EQ(Check(report, "drops", "status"), "fail");
  EXPECT_TRUE(Has(Check(report, "drops", "evidence"), "for the socket because its receive buffer"))
      << Check(report, "drops", "evidence");
}

// Adds nft rules in the private network only: each call is one fixed argument vector.
void AddNftRules(const std::vector<std::vector<std::string>>& commands) {
  for (const std::vector<std::string>& arguments : commands) {
    if (!RunFixedCommand("nft", arguments, 5s).success) {
      throw std::runtime_error("nft could not add a rule");
    }
  }
}

TEST(DoctorScenario, NamesTheFirewallRuleThatDropsTheDatagrams) {
  SKIP_UNLESS_ROOT();
  const json report = json::parse(test_support::RunInPrivateNetwork([] {
    AddNftRules(
        {{"add", "table", "inet", "doctor_test"},
         {"add", "chain", "inet", "doctor_test", "input", "{ type filter hook input priority 0; }"},
         {"add", "rule", "inet", "doctor_test", "input", "udp", "dport", "2055", "drop"}});
    // Started once the rule stands, so no datagram reaches the socket before the drop takes
    // effect.
    const RepeatingSender sender(kListened, NetFlowV5());
    return DoctorJson(RunDoctor(Request(kListened)));
  }));
  EXPECT_EQ(report["cause"], "firewall") << report.dump();
  EXPECT_TRUE(Has(report["verdict"], "a firewall rule drops them: nft: udp dport 2055 drop"))
      << report["verdict"];
  // A packet socket taps incoming packets before the input hook drops them. Seen on the interface
  // but absent from the socket is the pattern that points to a firewall.
  EXPECT_EQ(Check(report, "packets", "status"), "pass");
  EXPECT_EQ(Check(report, "socket", "status"), "fail");
  EXPECT_EQ(Check(report, "firewall", "status"), "fail");
}

// Takes what is already queued and stops at the first empty reception, so the sender must be done
// before the call.
std::vector<std::vector<std::uint8_t>> Drain(capture::UdpSocket& socket) {
  std::vector<std::vector<std::uint8_t>> datagrams;
  // Larger than the biggest UDP payload, so no datagram is cut. The buffer is reused, which is why
  // only the first reception.size bytes are copied out.
  std::vector<std::uint8_t> buffer(65536);
  for (capture::Reception reception = socket.Receive(buffer);
       reception.status != capture::Reception::Status::kQueueEmpty;
       reception = socket.Receive(buffer)) {
    datagrams.emplace_back(buffer.begin(), buffer.begin() + static_cast<long>(reception.size));
  }
  return datagrams;
}

TEST(DoctorScenario, RecognisesTheExportsOfARealExporter) {
  if (!test_support::SoftflowdRun::Available()) {
    GTEST_SKIP() << "needs softflowd and python3-scapy";
  }
  const std::pair<int, ExportFormat> versions[] = {
      {5, ExportFormat::kNetFlowV5}, {9, ExportFormat::kNetFlowV9}, {10, ExportFormat::kIpfix}};
  const test_support::SoftflowdRun softflowd;
  for (const auto& [version, format] : versions) {
    // A new socket per version keeps the formats apart. Nothing reads it until ExportTo returns,
    // so its 1 MiB receive buffer has to hold the whole export.
    capture::UdpSocket socket = capture::UdpSocket::Bind("127.0.0.1", 0, 1 << 20);
    softflowd.ExportTo(socket.Port(), version);
    const std::vector<std::vector<std::uint8_t>> datagrams = Drain(socket);
    // Without this stop an empty export would leave the loop below nothing to check, and the
    // version would pass unseen.
    ASSERT_FALSE(datagrams.empty()) << "softflowd -v " << version << " sent nothing";
    for (const std::vector<std::uint8_t>& datagram : datagrams) {
      EXPECT_EQ(RecogniseExport(datagram), format) << "softflowd -v " << version;
    }
  }
}

TEST(DoctorScenario, NamesARealExporterThatSendsToAnotherPort) {
  SKIP_UNLESS_ROOT();
  if (!test_support::SoftflowdRun::Available()) {
    GTEST_SKIP() << "needs softflowd and python3-scapy";
  }
  const json report = json::parse(test_support::RunInPrivateNetwork([] {
    const test_support::SoftflowdRun softflowd;
    std::atomic<bool> watched = false;
    // Exports again and again until the watch is over: one run's export surely falls into it.
    std::thread exporter([&softflowd, &watched] {
      while (!watched) {
        softflowd.ExportTo(9996, 10);
      }
    });
    const DoctorReport doctor = RunDoctor(Request(kListened, 4s));
    // Must come before the join, or the exporter would loop for ever. The join then waits for the
    // export under way, and softflowd, declared earlier, outlives the thread that uses it.
    watched = true;
    exporter.join();
    return DoctorJson(doctor);
  }));
  EXPECT_EQ(report["cause"], "other_port") << report.dump();
  EXPECT_TRUE(Has(report["verdict"], "127.0.0.1 sends IPFIX to port 9996")) << report["verdict"];
}

// The figures of a capture this program runs, handed to the doctor instead of binding.
class CountingCapture {
 public:
  // The handler is in place before SetActive starts the reception, so the first datagram is
  // counted too. It captures this, so the object must not move.
  explicit CountingCapture(std::uint16_t port) {
    capture::UdpBinding& binding = server_.AddBinding();
    binding.IP = "127.0.0.1";
    binding.Port = port;
    server_.SetOnUDPRead([this](capture::UdpServer&, const capture::ReceivedDatagram& datagram,
                                const capture::UdpBinding&) {
      // Datagrams arrive on the server's listener while the doctor asks for figures from its own
      // thread, so both sides take the mutex.
      const std::lock_guard lock(mutex_);
      ++figures_.datagrams;
      ++figures_.senders[netflow::AddressText(datagram.sender.address)];
    });
    server_.SetActive(true);
  }

  CaptureFigures Figures() {
    const std::lock_guard lock(mutex_);
    // The copy is made before the lock is released, so the total and the counts per sender belong
    // together.
    return figures_;
  }

 private:
  std::mutex mutex_;
  CaptureFigures figures_;
  capture::UdpServer server_;  // last: its listener stops before the figures go
};

TEST(DoctorScenario, UsesTheFiguresOfACaptureAlreadyRunning) {
  SKIP_UNLESS_ROOT();
  const json report = json::parse(test_support::RunInPrivateNetwork([] {
    CountingCapture capture(kListened);
    const RepeatingSender sender(kListened, NetFlowV5());
    DoctorRequest request = Request(kListened);
    // Tells the doctor that this program itself holds the port; binding it a second time would
    // fail. The lambda refers to capture, which is declared first and so outlives the request.
    request.capture_figures = [&capture] { return capture.Figures(); };
    return DoctorJson(RunDoctor(request));
  }));
  EXPECT_EQ(report["cause"], "arrives") << report.dump();
  EXPECT_TRUE(Has(Check(report, "port", "evidence"), "this program's own capture"));
  EXPECT_TRUE(Has(Check(report, "socket", "evidence"), "from 127.0.0.1 ("))
      << Check(report, "socket", "evidence");
  EXPECT_EQ(Check(report, "drops", "status"), "pass") << Check(report, "drops", "evidence");
}

}  // namespace
}  // namespace doctor
