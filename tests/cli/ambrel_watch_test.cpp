// ambrel listen --watch beside a real collector that holds the port, each in a network namespace
// the test makes itself.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/cli/ambrel_runner.h"
#include "tests/support/background_process.h"
#include "tests/support/child_process.h"
#include "tests/support/private_network.h"
#include "tests/support/softflowd_run.h"
#include "tests/support/temp_dir.h"
#include "tests/support/thread_state.h"
#include "tests/support/udp_ports.h"
#include "tests/support/wait_until.h"

namespace cli_test {
namespace {

using namespace std::chrono_literals;
using test_support::ChildProcess;
using test_support::ChildResult;

constexpr std::uint16_t kPort = 9995;
const std::string kPortText = std::to_string(kPort);

// The program's full path as the shell finds it, or "" when it is not installed.
std::string Which(const std::string& program) {
  const ChildResult found =
      test_support::RunChild({"/bin/sh", "-c", "command -v \"$0\"", program}, 10s);
  return found.exit_status == 0 ? Lines(found.out).front() : std::string();
}

bool Installed(const std::string& program) {
  return !Which(program).empty();
}

// Packet sockets open in this namespace, as /proc/net/packet lists them.
std::size_t PacketSockets() {
  std::ifstream table("/proc/net/packet");
  std::size_t lines = 0;
  for (std::string line; std::getline(table, line);) {
    ++lines;
  }
  return lines == 0 ? 0 : lines - 1;
}

// Bytes waiting unread in the packet sockets of this namespace: the Rmem column.
std::size_t UnreadPacketBytes() {
  std::ifstream table("/proc/net/packet");
  std::string line;
  std::getline(table, line);  // "sk RefCnt Type Proto Iface R Rmem User Inode"
  std::size_t unread = 0;
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string skip;
    std::size_t bytes = 0;
    fields >> skip >> skip >> skip >> skip >> skip >> skip >> bytes;
    unread += bytes;
  }
  return unread;
}

// Packet sockets of this namespace with a filter in place, as `ss` shows them. libpcap first
// gives its socket a one-instruction filter that passes nothing, while it empties the socket,
// and only then the capture filter: a filter of more instructions is one in place.
std::size_t FilteredPacketSockets() {
  static const std::string ss = Which("ss");
  const ChildResult listed = test_support::RunChild({ss, "-0", "-b", "-n"}, 10s);
  std::size_t filtered = 0;
  for (const std::string& line : Lines(listed.out)) {
    const std::size_t at = line.find("bpf filter (");
    if (at != std::string::npos && std::stoul(line.substr(at + 12)) > 1) {
      ++filtered;
    }
  }
  return filtered;
}

void Require(bool condition, const std::string& what) {
  if (!condition) {
    throw std::runtime_error(what);
  }
}

// nfcapd holding 127.0.0.1:kPort, writing its files to `folder`.
class Collector {
 public:
  explicit Collector(const std::string& folder)
      : folder_(folder),
        process_({Which("nfcapd"), "-b", "127.0.0.1", "-p", kPortText, "-w", folder},
                 folder + "/log") {
    Require(test_support::WaitUntil(
                [] { return test_support::UdpReceiveQueueBytes(kPort).has_value(); }, 10s),
            "nfcapd did not bind: " + test_support::ReadFileText(folder + "/log"));
  }

  // Ends nfcapd, which writes its file, and returns how many flows the file holds.
  std::uint64_t StopAndCountFlows() {
    process_.Stop();
    for (const auto& entry : std::filesystem::directory_iterator(folder_)) {
      const std::string name = entry.path().filename().string();
      if (name.starts_with("nfcapd.") && name != "nfcapd.current") {
        const ChildResult info =
            test_support::RunChild({Which("nfdump"), "-r", entry.path(), "-I"});
        const auto at = info.out.find("\nFlows: ");
        Require(at != std::string::npos, "nfdump -I: " + info.out + info.err);
        return std::stoull(info.out.substr(at + 8));
      }
    }
    throw std::runtime_error("nfcapd wrote no file");
  }

 private:
  std::string folder_;
  test_support::BackgroundProcess process_;
};

// `ambrel listen --watch` running until Finish(); returns once its packet sockets are open.
class Watcher {
 public:
  explicit Watcher(const std::vector<std::string>& more) {
    const std::size_t before = PacketSockets();
    std::vector<std::string> argv = {KA_AMBREL_PATH, "listen", "--watch", "--port",
                                     kPortText,      "--time", "utc"};
    argv.insert(argv.end(), more.begin(), more.end());
    process_ = std::make_unique<ChildProcess>(argv, kFixedEnvironment);
    Require(test_support::WaitUntil([&] { return PacketSockets() >= before + 2; }, 10s),
            "ambrel listen --watch opened no packet socket");
  }
  ChildResult Finish() {
    // A stop leaves unread what its packet sockets hold: it takes everything that has come, till
    // it sleeps with nothing left.
    Require(test_support::WaitUntil(
                [&] {
                  return UnreadPacketBytes() == 0 && test_support::ProcessAsleep(process_->Pid());
                },
                10s),
            "ambrel listen --watch did not take what came");
    process_->Signal(SIGINT);
    ChildResult result = process_->Wait(10s);
    Require(result.exit_status == 0, "ambrel listen --watch failed: " + result.err);
    return result;
  }

 private:
  std::unique_ptr<ChildProcess> process_;
};

void Send(const std::vector<std::string>& more) {
  std::vector<std::string> args = {"send", "--to", "127.0.0.1:" + kPortText, "--rate", "0"};
  args.insert(args.end(), more.begin(), more.end());
  const ChildResult sent = RunAmbrel(args);
  Require(sent.exit_status == 0, "ambrel send: " + sent.err);
}

std::string Compare(const std::string& what, const std::string& expected,
                    const std::string& actual) {
  return expected == actual ? std::string()
                            : what + " differ:\nexpected:\n" + expected + "actual:\n" + actual;
}

// The watch prints what `ambrel read` prints for a capture of the same traffic, while nfcapd,
// which holds the port, gets every flow as well.
std::string WatchBesideCollector() {
  const test_support::TempDir folder;
  Collector collector(folder.Path().string());
  const std::string pcap = folder.File("same.pcapng");
  const std::size_t before = PacketSockets();
  test_support::BackgroundProcess dumpcap(
      {Which("dumpcap"), "-q", "-i", "lo", "-f", "udp port " + kPortText, "-w", pcap},
      folder.File("dumpcap.log"));
  Require(test_support::WaitUntil([&] { return PacketSockets() > before; }, 10s),
          "dumpcap did not start: " + test_support::ReadFileText(folder.File("dumpcap.log")));
  Require(test_support::WaitUntil([] { return FilteredPacketSockets() > 0; }, 10s),
          "dumpcap set no filter: " + test_support::ReadFileText(folder.File("dumpcap.log")));
  Watcher watcher({});
  test_support::SoftflowdRun().ExportTo(kPort, 9);
  Send({"--version", "9", "--count", "20"});
  Send({"--version", "10", "--count", "5"});
  const ChildResult watched = watcher.Finish();
  const std::vector<std::string> read_args = {"read", pcap, "--port", kPortText, "--time", "utc"};
  // dumpcap takes packets from its ring a block at a time, and a stop drops what it has not
  // taken: the capture is complete once it holds as many datagrams as the watch printed. A
  // shortfall shows in the comparison below.
  test_support::WaitUntil(
      [&] { return Lines(RunAmbrel(read_args).out).size() >= Lines(watched.out).size(); }, 10s);
  dumpcap.Stop();
  const ChildResult read = RunAmbrel(read_args);
  const ChildResult flows = RunAmbrel({"read", pcap, "--port", kPortText, "--flows"});
  Require(read.exit_status == 0 && flows.exit_status == 0, "ambrel read: " + read.err);
  std::string failures = Compare("lines", read.out, watched.out);
  if (Lines(read.out).size() < 1 + 25) {
    failures += "the capture holds too few datagrams:\n" + read.out;
  }
  const std::uint64_t flows_read = Lines(flows.out).size() - 1;
  const std::uint64_t flows_collected = collector.StopAndCountFlows();
  if (flows_collected != flows_read) {
    failures += "nfcapd has " + std::to_string(flows_collected) + " flows, the capture " +
                std::to_string(flows_read) + "\n";
  }
  return failures;
}

// A v9 export larger than the interface's MTU arrives in IPv4 fragments: the watch puts them
// back together as nfcapd's host does.
std::string FragmentedExports() {
  Require(
      test_support::RunChild({Which("ip"), "link", "set", "lo", "mtu", "1000"}).exit_status == 0,
      "cannot set the MTU");
  const test_support::TempDir folder;
  Collector collector(folder.Path().string());
  Watcher watcher({"--flows", "--format", "csv"});
  Send({"--version", "9", "--count", "6", "--records", "99"});
  const ChildResult watched = watcher.Finish();
  const std::uint64_t flow_lines = Lines(watched.out).size() - 1;
  const std::uint64_t flows_collected = collector.StopAndCountFlows();
  std::string failures;
  if (flow_lines != 6 * 99 || flows_collected != 6 * 99) {
    failures = "expected 594 flows: the watch printed " + std::to_string(flow_lines) +
               ", nfcapd has " + std::to_string(flows_collected) + "\n" + watched.err;
  }
  return failures;
}

void Run(const std::vector<std::string>& argv) {
  const ChildResult result = test_support::RunChild(argv);
  Require(result.exit_status == 0, argv.front() + " " + argv.at(1) + ": " + result.err);
}

// Frames that arrive on a veth, made with scapy: a VLAN-tagged one (the kernel takes the tag off
// before any packet socket sees it), an untagged one, and one tagged for a VLAN this host has no
// device for, which its IP stack drops as not its own, and so does the watch.
std::string TaggedFrames() {
  const std::string ip = Which("ip");
  Run({ip, "link", "add", "veth0", "type", "veth", "peer", "name", "veth1"});
  Run({ip, "addr", "add", "192.0.2.1/24", "dev", "veth0"});
  Run({ip, "link", "set", "veth0", "up"});
  Run({ip, "link", "set", "veth1", "up"});
  Watcher watcher({"--interface", "veth0"});
  const std::string script = R"(
import sys
from scapy.all import Ether, Dot1Q, IP, UDP, Raw, get_if_hwaddr, sendp
to = Ether(dst=get_if_hwaddr("veth0"))
def frame(tag, last):
    udp = IP(src="192.0.2.9", dst="192.0.2.1") / UDP(sport=4000, dport=int(sys.argv[1]))
    payload = Raw(bytes([0, 5, 0, 1]) + bytes([last]) * 20)
    return (to / tag / udp / payload) if tag else (to / udp / payload)
sendp([frame(Dot1Q(vlan=0, prio=5), 1), frame(None, 2), frame(Dot1Q(vlan=7), 3)],
      iface="veth1", verbose=False)
)";
  Run({"/usr/bin/python3", "-c", script, kPortText});
  const std::vector<std::string> lines = Lines(watcher.Finish().out);
  if (lines.size() != 3 || !lines[1].ends_with(",5,1,192.0.2.9") ||
      !lines[2].ends_with(",5,1,192.0.2.9")) {
    std::string text;
    for (const std::string& line : lines) {
      text += line + "\n";
    }
    return "expected the tagged and the untagged datagram:\n" + text;
  }
  return {};
}

class AmbrelWatch : public testing::Test {
 protected:
  void SetUp() override {
    if (!test_support::CanMakeNetworkNamespaces()) {
      GTEST_SKIP() << "needs root for a network namespace and packet sockets";
    }
    for (const char* program : {"nfcapd", "nfdump", "dumpcap", "ip", "ss"}) {
      if (!Installed(program)) {
        GTEST_SKIP() << program << " is not installed";
      }
    }
  }
};

TEST_F(AmbrelWatch, PrintsWhatAReadOfTheSameTrafficPrintsWhileNfcapdHoldsThePort) {
  if (!test_support::SoftflowdRun::Available()) {
    GTEST_SKIP() << "softflowd or scapy is not installed";
  }
  EXPECT_EQ(test_support::RunInPrivateNetwork(WatchBesideCollector), "");
}

TEST_F(AmbrelWatch, PutsFragmentedExportsBackTogether) {
  EXPECT_EQ(test_support::RunInPrivateNetwork(FragmentedExports), "");
}

TEST_F(AmbrelWatch, SeesDatagramsInVlanTaggedFrames) {
  if (test_support::RunChild({"/usr/bin/python3", "-c", "import scapy.all"}).exit_status != 0) {
    GTEST_SKIP() << "python3-scapy is not installed";
  }
  EXPECT_EQ(test_support::RunInPrivateNetwork(TaggedFrames), "");
}

// The one line a user without CAP_NET_RAW gets, for this program.
std::string NeedsCapabilityLine(const std::string& program) {
  return "ambrel: Watching a port needs the capability CAP_NET_RAW: run as root, or grant it "
         "with \"setcap cap_net_raw+ep " +
         program + "\".\n";
}

TEST(AmbrelWatchCapability, WithoutCapNetRawSaysSoInOneLine) {
  if (::geteuid() != 0) {
    // An ordinary user has no CAP_NET_RAW to begin with.
    for (const std::string command : {"listen", "check", "doctor"}) {
      const ChildResult result = RunAmbrel({command, "--watch", "--port", kPortText});
      EXPECT_EQ(result.exit_status, command == "listen" ? 1 : 3) << result.err;
      EXPECT_NE(result.err.find("CAP_NET_RAW"), std::string::npos) << result.err;
    }
    return;
  }
  // Root without the capability: taken out of the bounding and inheritable sets before exec.
  for (const std::string command : {"listen", "doctor"}) {
    const ChildResult result =
        test_support::RunChild({Which("setpriv"), "--bounding-set=-net_raw", "--inh-caps=-net_raw",
                                KA_AMBREL_PATH, command, "--watch", "--port", kPortText});
    EXPECT_EQ(result.exit_status, command == "listen" ? 1 : 3) << command;
    EXPECT_EQ(result.out, "") << command;
    EXPECT_EQ(result.err, NeedsCapabilityLine(std::filesystem::canonical(KA_AMBREL_PATH)))
        << command;
  }
}

// The grant the manual page shows: a group, the binary root:group 0750 with cap_net_raw+ep.
// A member watches; another user, running a copy without the capability, gets the one line.
std::string GroupGrant() {
  const test_support::TempDir folder;
  ::chmod(folder.Path().c_str(), 0755);
  constexpr int kGroup = 4242;  // stands for "ambrel"
  constexpr int kUser = 65534;
  const std::string granted = folder.File("ambrel");
  const std::string plain = folder.File("ambrel-plain");
  std::filesystem::copy_file(KA_AMBREL_PATH, granted);
  std::filesystem::copy_file(KA_AMBREL_PATH, plain);
  Require(::chown(granted.c_str(), 0, kGroup) == 0 && ::chmod(granted.c_str(), 0750) == 0 &&
              ::chmod(plain.c_str(), 0755) == 0,
          "cannot set owner and mode");
  const ChildResult set = test_support::RunChild({Which("setcap"), "cap_net_raw+ep", granted});
  Require(set.exit_status == 0, "setcap: " + set.err);
  const std::vector<std::string> as_member = {Which("setpriv"), "--reuid=65534", "--regid=65534",
                                              "--groups=" + std::to_string(kGroup)};
  const std::vector<std::string> as_other = {Which("setpriv"), "--reuid=" + std::to_string(kUser),
                                             "--regid=65534", "--clear-groups"};
  std::vector<std::string> watch = as_member;
  watch.insert(watch.end(), {granted, "listen", "--watch", "--port", kPortText, "--count", "3",
                             "--duration", "10", "--time", "utc"});
  Collector collector(folder.Path().string());
  const std::size_t before = PacketSockets();
  ChildProcess member(watch, kFixedEnvironment);
  Require(test_support::WaitUntil([&] { return PacketSockets() >= before + 2; }, 10s),
          "the member's watch opened no packet socket");
  Send({"--count", "3"});
  const ChildResult watched = member.Wait(15s);
  std::string failures;
  if (watched.exit_status != 0 || Lines(watched.out).size() != 4) {
    failures += "the member's watch: " + std::to_string(watched.exit_status) + "\n" + watched.out +
                watched.err;
  }
  std::vector<std::string> refused = as_other;
  refused.insert(refused.end(), {plain, "listen", "--watch", "--port", kPortText});
  const ChildResult other = test_support::RunChild(refused);
  if (other.exit_status != 1 || other.err != NeedsCapabilityLine(plain)) {
    failures += "another user: " + other.err;
  }
  return failures;
}

TEST(AmbrelWatchCapability, AGroupMemberWatchesAnotherUserIsToldWhatIsMissing) {
  if (!test_support::CanMakeNetworkNamespaces() || !Installed("setcap") || !Installed("setpriv")) {
    GTEST_SKIP() << "needs root, setcap and setpriv";
  }
  EXPECT_EQ(test_support::RunInPrivateNetwork(GroupGrant), "");
}

}  // namespace
}  // namespace cli_test
