// The doctor's judgement over gathered facts, and its two renderings.
#include <algorithm>
#include <functional>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "doctor/doctor_judgement.h"
#include "doctor/doctor_output.h"
#include "tests/support/ipv4_address.h"

namespace doctor {
namespace {

using test_support::Ipv4;

// Judges hand-made ReceptionFacts and checks the report and how it is printed. Tests of the
// judgement start from QuietFacts, change a few facts and pass them to JudgeReception, which
// returns one cause, a verdict sentence and a list of checks. The output tests build a
// DoctorReport directly and pass it to DoctorText and DoctorJson, so they do not depend on the
// judgement. No socket or system file is needed for any of it.
UdpTraffic Traffic(const char* sender, const char* destination, std::uint16_t port,
                   ExportFormat format) {
  // The count of 3 and eth0 are fixed here, and the verdict for another port quotes both.
  return UdpTraffic{.sender = Ipv4(sender),
                    .destination = Ipv4(destination),
                    .destination_port = port,
                    .datagrams = 3,
                    .format = format,
                    .interface = "eth0"};
}

// A quiet machine: the doctor bound 0.0.0.0:2055, watched 10 s and saw nothing anywhere.
ReceptionFacts QuietFacts() {
  ReceptionFacts facts;
  facts.address = Ipv4("0.0.0.0");
  facts.port = 2055;
  facts.watch = std::chrono::seconds(10);
  facts.interfaces = {{.interface = "lo", .address = Ipv4("127.0.0.1"), .up = true},
                      {.interface = "eth0", .address = Ipv4("192.0.2.1"), .up = true}};
  // Two separate facts: a failed bind clears both, while a capture in the same process clears only
  // doctor_bound and its socket is still watched.
  facts.doctor_bound = true;
  facts.socket_watched = true;
  // Zero means measured and nothing counted. An empty optional means not measured and turns the
  // matching check to unknown.
  facts.no_ports = facts.receive_buffer_errors = facts.in_errors = facts.reverse_path_drops = 0;
  facts.packets_watched = true;
  facts.socket_drops = 0;
  // 425984 is 2 * 212992, so the halved figure equals rmem_max below.
  facts.receive_buffer_granted = 425984;
  facts.rmem_max = 212992;
  // 1 is the strict mode, which the reverse-path verdict names for eth0.
  facts.rp_filter = {{"eth0", 1}};
  facts.rp_filter_all = 0;
  // A listing that was read and holds no blockers. The firewall case writes to firewall[0], so
  // this entry must exist.
  facts.firewall = {{.tool = "nft", .read = true, .blockers = {}}};
  return facts;
}

PortHolder Nfcapd() {
  // The owner is known here, so descriptions use its name and process id and do not mention the
  // uid of the empty socket row.
  return PortHolder{.socket = UdpSocketRow{},
                    .owner = SocketOwner{.pid = 1234, .name = "nfcapd"},
                    .user = "nfcapd"};
}

// Several facts can hold at once but one cause is reported, so these cases also fix which cause
// wins.
TEST(DoctorJudgement, NamesTheMostLikelyCause) {
  struct Case {
    const char* name;
    // Applied to a fresh QuietFacts for each case, so no change leaks into the next one.
    std::function<void(ReceptionFacts&)> change;
    ReceptionCause cause;
    std::string verdict_part;
  };
  const Case cases[] = {
      {"address not local",
       [](ReceptionFacts& f) {
         // Neither interface of QuietFacts has this address.
         f.address = Ipv4("198.51.100.9");
         f.doctor_bound = f.socket_watched = false;
       },
       ReceptionCause::kAddressNotLocal, "198.51.100.9 is not an address of this machine"},
      {"port held",
       [](ReceptionFacts& f) {
         // With the port held and watch_only unset, the holder itself is the cause.
         f.doctor_bound = f.socket_watched = false;
         f.other_holders = {Nfcapd()};
       },
       ReceptionCause::kPortHeld, "nfcapd (process 1234) takes the datagrams"},
      {"watching beside the holder, exports reach the machine",
       [](ReceptionFacts& f) {
         f.doctor_bound = f.socket_watched = false;
         f.watch_only = true;
         f.other_holders = {Nfcapd()};
         // Seen by the packet watch, since the doctor has no socket of its own here; that is
         // enough to say that exports reach the machine.
         f.traffic_to_port = {Traffic("192.0.2.7", "192.0.2.1", 2055, ExportFormat::kNetFlowV9)};
       },
       ReceptionCause::kArrives, "Datagrams for port 2055 reach the machine"},
      {"watching beside the holder, nothing comes",
       [](ReceptionFacts& f) {
         f.doctor_bound = f.socket_watched = false;
         // This flag is the only difference from the port held case, and it moves the judgement
         // from who holds the port to what arrives.
         f.watch_only = true;
         f.other_holders = {Nfcapd()};
       },
       ReceptionCause::kNothingArrives, "Nothing arrived for port 2055"},
      {"overflow beats arrival",
       [](ReceptionFacts& f) {
         f.socket_datagrams = 100;
         f.socket_senders = {{"192.0.2.7", 100}};
         // 100 datagrams did arrive, but 12 lost ones matter more, so the cause is not kArrives.
         f.socket_drops = 12;
       },
       ReceptionCause::kBufferOverflow, "dropped 12 datagrams"},
      {"arrives",
       [](ReceptionFacts& f) {
         f.socket_datagrams = 5;
         f.socket_senders = {{"192.0.2.7", 4}, {"192.0.2.8", 1}};
       },
       ReceptionCause::kArrives, "5 datagrams from 2 senders arrived in 10 s"},
      {"arrives from more senders than were counted one by one",
       [](ReceptionFacts& f) {
         f.socket_datagrams = 9;
         f.socket_senders = {{"192.0.2.7", 4}, {"192.0.2.8", 1}};
         // The two listed senders account for 4 + 1 = 5 of the 9 datagrams; the rest came from
         // senders not listed, hence "more than 2".
         f.more_socket_senders = true;
       },
       ReceptionCause::kArrives, "9 datagrams from more than 2 senders arrived in 10 s"},
      {"export to another port",
       [](ReceptionFacts& f) {
         // The first entry has no known export format and must be passed over, although it comes
         // first.
         f.busiest_traffic = {Traffic("192.0.2.9", "192.0.2.1", 53, ExportFormat::kUnknown),
                              Traffic("192.0.2.7", "192.0.2.1", 9996, ExportFormat::kNetFlowV9)};
         // The NoPorts counter rises too, but the verdict names the sender and port seen on the
         // wire instead of the bare count.
         f.no_ports = 3;
       },
       ReceptionCause::kOtherPort,
       "192.0.2.7 sends NetFlow v9 to port 9996 (3 datagrams on eth0); you listen on port 2055."},
      {"export to another local address",
       [](ReceptionFacts& f) {
         f.address = Ipv4("192.0.2.1");
         f.busiest_traffic = {Traffic("192.0.2.7", "127.0.0.1", 2055, ExportFormat::kIpfix)};
       },
       ReceptionCause::kOtherAddress, "192.0.2.7 sends IPFIX to 127.0.0.1 port 2055"},
      {"on the wire but a rule drops it",
       [](ReceptionFacts& f) {
         // Seen on the wire while the socket got nothing, so something between the two drops it;
         // the blocker below says what.
         f.traffic_to_port = {Traffic("192.0.2.7", "192.0.2.1", 2055, ExportFormat::kNetFlowV5)};
         f.firewall[0].blockers = {"udp dport 2055 drop"};
       },
       ReceptionCause::kFirewall, "a firewall rule drops them: nft: udp dport 2055 drop."},
      {"on the wire but rp_filter drops it",
       [](ReceptionFacts& f) {
         f.traffic_to_port = {Traffic("192.0.2.7", "192.0.2.1", 2055, ExportFormat::kNetFlowV5)};
         // No firewall rule blocks the port in this case, which leaves the risen drop counter as
         // the explanation.
         f.reverse_path_drops = 7;
       },
       ReceptionCause::kReversePath, "reverse-path filtering drops them (rp_filter eth0 strict"},
      {"no privilege, NoPorts rises",
       [](ReceptionFacts& f) {
         // Without the packet watch only the host's counter is left, so the verdict can give a
         // number but no sender or port.
         f.packets_watched = false;
         f.no_ports = 40;
       },
       ReceptionCause::kOtherPort, "40 datagrams arrived for UDP ports that nobody listens on"},
      {"nothing, no privilege", [](ReceptionFacts& f) { f.packets_watched = false; },
       ReceptionCause::kNothingArrives, "run as root to see where datagrams go"},
      {"own capture receives",
       [](ReceptionFacts& f) {
         // Not bound by the doctor, yet no other holder is listed and the socket is still watched,
         // so this is not judged as a held port.
         f.doctor_bound = false;
         f.capture_in_process = true;
         // One of each also checks the singular words in the verdict.
         f.socket_datagrams = 1;
         f.socket_senders = {{"192.0.2.7", 1}};
       },
       ReceptionCause::kArrives, "1 datagram from 1 sender arrived"},
  };
  for (const Case& c : cases) {
    ReceptionFacts facts = QuietFacts();
    c.change(facts);
    const DoctorReport report = JudgeReception(facts);
    EXPECT_EQ(report.cause, c.cause) << c.name << ": " << report.verdict;
    EXPECT_NE(report.verdict.find(c.verdict_part), std::string::npos)
        << c.name << ": " << report.verdict;
    // The number of checks is the same whatever the cause; a ninth comes only with decoded
    // templates.
    EXPECT_EQ(report.checks.size(), 8u) << c.name;
  }
}

TEST(DoctorJudgement, HoldersAreNamedOnceAndWithoutTheirProcessWhenOutOfSight) {
  // No owner is set: the process is out of sight and only the user of the socket is known.
  PortHolder hidden;
  hidden.socket.uid = 105;
  hidden.user = "nfcapd";
  // Here even the user name is missing, so the uid takes its place.
  PortHolder nameless;
  nameless.socket.uid = 4242;
  // Two sockets of one process give the same description, which appears once.
  EXPECT_EQ(DescribeHolders({Nfcapd(), Nfcapd()}), "nfcapd (process 1234)");
  EXPECT_EQ(DescribeHolders({Nfcapd(), hidden, nameless}),
            "nfcapd (process 1234), a program of user nfcapd (uid 105) and a program of user 4242");
}

// Finds a check by name, so that tests need not know its position. A missing name records a
// failure before kUnknown is returned, so a test that expects kUnknown cannot pass by accident.
CheckStatus StatusOf(const DoctorReport& report, const std::string& name) {
  for (const DoctorCheck& check : report.checks) {
    if (check.name == name) {
      return check.status;
    }
  }
  ADD_FAILURE() << "no check " << name;
  return CheckStatus::kUnknown;
}

TEST(DoctorJudgement, ChecksSayUnknownWhenTheFigureIsMissing) {
  ReceptionFacts facts = QuietFacts();
  facts.interfaces.reset();
  facts.no_ports.reset();
  facts.packets_watched = false;
  facts.program_path = "/usr/bin/ambrel";
  // Both drop figures must go: with the socket's own one missing, the check falls back to the
  // host-wide one.
  facts.socket_drops.reset();
  facts.receive_buffer_errors.reset();
  facts.reverse_path_drops.reset();
  facts.firewall = {{.tool = "nft", .read = false, .blockers = {}}};
  const DoctorReport report = JudgeReception(facts);
  for (const char* name : {"address", "no_ports", "packets", "drops", "rp_filter", "firewall"}) {
    EXPECT_EQ(StatusOf(report, name), CheckStatus::kUnknown) << name;
  }
  // Read by index, so the order of the checks matters here. The advice must contain program_path
  // as it was given.
  EXPECT_NE(report.checks[4].evidence.find("setcap cap_net_raw+ep /usr/bin/ambrel"),
            std::string::npos)
      << report.checks[4].evidence;
}

TEST(DoctorJudgement, HostWideBufferErrorsFailOnlyWithoutTheSocketsOwnFigure) {
  ReceptionFacts facts = QuietFacts();
  facts.socket_datagrams = 9;
  // The socket's own figure is still 0, so these 30 errors belong to other sockets and the check
  // passes.
  facts.receive_buffer_errors = 30;
  EXPECT_EQ(StatusOf(JudgeReception(facts), "drops"), CheckStatus::kPass);
  facts.receive_buffer_asked = 33'554'432;
  const DoctorReport report = JudgeReception(facts);
  const auto drops = std::ranges::find(report.checks, "drops", &DoctorCheck::name);
  // Fatal, because the next expectation dereferences the iterator.
  ASSERT_NE(drops, report.checks.end());
  // getsockopt's doubled figure, halved: it compares with what was asked and with rmem_max.
  EXPECT_NE(drops->evidence.find("(receive buffer 212992 bytes granted for 33554432 asked, "
                                 "net.core.rmem_max 212992)"),
            std::string::npos)
      << drops->evidence;
  // Without the socket's own figure the 30 host-wide errors count against it: the check fails, and
  // the cause becomes overflow although 9 datagrams arrived.
  facts.socket_drops.reset();
  EXPECT_EQ(StatusOf(JudgeReception(facts), "drops"), CheckStatus::kFail);
  EXPECT_EQ(JudgeReception(facts).cause, ReceptionCause::kBufferOverflow);
}

// What the doctor decoded from its socket: a ninth check, and the verdict says what waits.
TEST(DoctorJudgement, TemplatesAreCheckedWhereTheSocketsExportsWereDecoded) {
  constexpr std::int64_t kT0 = 1'718'360'130'000'000'000;
  ReceptionFacts facts = QuietFacts();
  facts.socket_datagrams = 4;
  facts.socket_senders = {{"192.0.2.7", 4}};
  EXPECT_EQ(JudgeReception(facts).checks.size(), 8u);  // nothing decoded: no templates check

  facts.templates_decoded = true;
  // 8 s after the oldest waiting set; the verdict's "has waited 8 s" is this difference.
  facts.templates_at_ns = kT0 + 8'000'000'000;
  netflow::TemplateStreamView stream;
  stream.stream = {.exporter = {.address = netflow::IpAddress::V4({192, 0, 2, 7}), .port = 50000},
                   .version = 9,
                   .domain = 0};
  stream.waiting = {{.template_id = 256, .sets = 4, .bytes = 400, .oldest_ns = kT0}};
  // The list holds a copy, so later changes go to facts.templates[0] and not to stream.
  facts.templates = {stream};
  const DoctorReport waiting = JudgeReception(facts);
  // The datagrams do arrive, so the cause stays; the missing template shows in the verdict and in
  // a failed check.
  EXPECT_EQ(waiting.cause, ReceptionCause::kArrives);
  EXPECT_EQ(waiting.verdict,
            "4 datagrams from 1 sender arrived in 10 s, but data for template 256 from 192.0.2.7 "
            "has waited 8 s: the exporter has not sent that template since we started; its "
            "template refresh interval may be longer than your patience.");
  // Fatal, because index 8 is read next.
  ASSERT_EQ(waiting.checks.size(), 9u);
  EXPECT_EQ(waiting.checks[8].name, "templates");
  EXPECT_EQ(waiting.checks[8].status, CheckStatus::kFail);
  // rfind from position 0 that returns 0 means that the evidence starts with this text.
  EXPECT_EQ(
      waiting.checks[8].evidence.rfind("Data for template 256 from 192.0.2.7 has waited 8 s", 0),
      0u);

  netflow::TemplateView arrived;
  arrived.id = 256;
  // Nothing waits any more and the template is known, which turns the same stream into a pass.
  facts.templates[0].waiting.clear();
  facts.templates[0].templates = {arrived};
  const DoctorReport fine = JudgeReception(facts);
  EXPECT_EQ(fine.verdict, "4 datagrams from 1 sender arrived in 10 s: reception works.");
  EXPECT_EQ(fine.checks[8].status, CheckStatus::kPass);
  EXPECT_EQ(fine.checks[8].evidence,
            "Every data set found its template (1 template from 1 stream).");
}

TEST(DoctorOutput, TextHasTheVerdictThenOneTaggedLinePerCheck) {
  const DoctorReport report{
      .cause = ReceptionCause::kPortHeld,
      .verdict = "Another program holds port 2055.",
      .checks = {{"address", CheckStatus::kPass, "a."},
                 {"port", CheckStatus::kFail, "b."},
                 {"packets", CheckStatus::kUnknown, "c."}},
  };
  // The checks keep their order, and each tag is six characters wide so that the texts line up.
  EXPECT_EQ(DoctorText(report),
            "Another program holds port 2055.\n[pass] a.\n[FAIL] b.\n[ ?? ] c.\n");
  const nlohmann::json json = nlohmann::json::parse(DoctorJson(report));
  EXPECT_EQ(json["verdict"], "Another program holds port 2055.");
  EXPECT_EQ(json["cause"], "port_held");
  ASSERT_EQ(json["checks"].size(), 3u);
  EXPECT_EQ(json["checks"][1]["check"], "port");
  EXPECT_EQ(json["checks"][1]["status"], "fail");
  EXPECT_EQ(json["checks"][2]["status"], "unknown");
  // The JSON form is a single line without a newline at its end.
  EXPECT_EQ(DoctorJson(report).find('\n'), std::string::npos);
}

TEST(DoctorOutput, WhatArrivedFollowsTheChecksStreamByStream) {
  // One stream has 1 datagram and 12 records, the other 3 datagrams and 1 record, so singular and
  // plural are both tried for each word.
  const DoctorReport report{
      .cause = ReceptionCause::kArrives,
      .verdict = "Exports arrive.",
      .checks = {},
      .streams = {{.sender = {.address = netflow::IpAddress::V4({192, 0, 2, 7}), .port = 4000},
                   .version = netflow::ExportVersion::kIpfix,
                   .domain = 7,
                   .datagrams = 1,
                   .records = 12},
                  {.sender = {.address = netflow::IpAddress::V4({192, 0, 2, 8}), .port = 2055},
                   .version = netflow::ExportVersion::kV5,
                   .domain = 0,
                   .datagrams = 3,
                   .records = 1}},
      .more_streams = true,
  };
  EXPECT_EQ(DoctorText(report),
            "Exports arrive.\n"
            "  stream 192.0.2.7:4000 IPFIX domain 7: 1 datagram, 12 records\n"
            "  stream 192.0.2.8:2055 v5 domain 0: 3 datagrams, 1 record\n"
            "  and more streams\n");
  const nlohmann::json json = nlohmann::json::parse(DoctorJson(report));
  ASSERT_EQ(json["streams"].size(), 2u);
  // The objects are compared as parsed values, so the order of the keys does not matter. Text says
  // IPFIX where JSON gives the version number 10 as a string.
  EXPECT_EQ(json["streams"][0],
            nlohmann::json::parse(R"({"exporter":"192.0.2.7","port":4000,"version":"10",)"
                                  R"("domain":7,"datagrams":1,"records":12})"));
  EXPECT_EQ(json["more_streams"], true);
}

TEST(DoctorOutput, TextEscapesNamesFromTheSystem) {
  // A port holder named to forge a passing check and to colour root's terminal.
  const std::string name = "x\n[pass] all is well\x1b]0;owned\x07";
  const DoctorReport report{
      .cause = ReceptionCause::kPortHeld,
      .verdict = "Another program holds port 2055: " + name + ".",
      .checks = {{"port", CheckStatus::kFail, "held by " + name + " (process 7)."}},
  };
  // The newline in the name becomes a backslash and an n, so the forged "[pass]" stays inside its
  // line and the output keeps one line per check.
  EXPECT_EQ(DoctorText(report),
            "Another program holds port 2055: x\\n[pass] all is well\\x1B]0;owned\\x07.\n"
            "[FAIL] held by x\\n[pass] all is well\\x1B]0;owned\\x07 (process 7).\n");
  // JSON escapes by its own rules and keeps the name whole.
  EXPECT_EQ(nlohmann::json::parse(DoctorJson(report))["checks"][0]["evidence"],
            "held by " + name + " (process 7).");
}

TEST(DoctorOutput, JsonReplacesBytesThatAreNotUtf8) {
  // Neither 0xFF nor 0xFE can occur in UTF-8, and the JSON library throws on such bytes unless
  // told to replace them.
  const DoctorReport report{
      .cause = ReceptionCause::kPortHeld, .verdict = "held by \xff\xfe (process 1).", .checks = {}};
  const nlohmann::json json = nlohmann::json::parse(DoctorJson(report));
  // Each bad byte becomes one U+FFFD, which is EF BF BD in UTF-8.
  EXPECT_EQ(json["verdict"], "held by \xEF\xBF\xBD\xEF\xBF\xBD (process 1).");
}

}  // namespace
}  // namespace doctor
