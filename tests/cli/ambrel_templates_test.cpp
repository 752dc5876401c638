// ambrel's templates: listen --templates (JSON lines), read --templates (text, on the capture's
// clock), check --templates (the plugin statuses) and the template gauges of --metrics, from
// datagrams written byte by byte after RFC 3954 and RFC 7011.

#include <gtest/gtest.h>

#include <httplib.h>
#include <pcap/dlt.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>

#include "tests/cli/ambrel_runner.h"
#include "tests/support/background_process.h"
#include "tests/support/capture_frames.h"
#include "tests/support/flow_datagram.h"
#include "tests/support/temp_dir.h"
#include "tests/support/udp_ports.h"
#include "tests/support/wait_until.h"

namespace cli_test {
namespace {

using namespace std::chrono_literals;
using test_support::Be;
using test_support::Bytes;
using test_support::Cat;
using test_support::FieldDef;
using test_support::FlowDatagram;
using test_support::kSmallFlowFields;
using test_support::SmallFlows;

// Cisco's v9 sampler: options template 257 (scope System; sampler id, mode, random interval),
// its record for sampler 3 at 1 in 512, and data template 256 with two flows.
Bytes V9WithSampler() {
  // Each template stands ahead of the set that needs it, so both sets decode at once and none
  // waits; the check test relies on that with waiting_sets=0. The options record must fill its
  // template exactly: 4 bytes of scope, then 1 + 1 + 4 for fields 48, 49 and 50, which makes the
  // 10 bytes passed to Data.
  return FlowDatagram::V9()
      .OptionsTemplate(257, {{1, 4}}, {{48, 1}, {49, 1}, {50, 4}})
      .Data(257, Cat({Be(0x0A000001, 4), Be(3, 1), Be(2, 1), Be(512, 4)}))
      .Template(256, kSmallFlowFields)
      .Data(256, SmallFlows(2))
      .Build();
}

// One flow in set 300 with nothing that describes it, so its bytes can only be held. The tests
// below expect them reported as 1 set of 11 bytes.
Bytes IpfixDataWithoutTemplate() {
  return FlowDatagram::Ipfix().Data(300, SmallFlows(1)).Build();
}

// Picks the JSON objects out of standard error, where plain messages may stand between them. A
// line that opens with a brace but does not parse makes nlohmann throw, which fails the test.
std::vector<nlohmann::json> JsonLines(const std::string& text) {
  std::vector<nlohmann::json> objects;
  for (const std::string& line : Lines(text)) {
    if (!line.empty() && line[0] == '{') {
      objects.push_back(nlohmann::json::parse(line));
    }
  }
  return objects;
}

// Returns the first match, or nullptr, so callers assert on the pointer before they use it. It
// points into `objects`, which must outlive it unchanged. The default template_id of -1 matches
// whatever the object has, for lines that belong to a stream and not to one template.
const nlohmann::json* Find(const std::vector<nlohmann::json>& objects, const std::string& type,
                           int version, int template_id = -1) {
  for (const nlohmann::json& object : objects) {
    // The order of the conditions matters: operator[] on a const object needs the key to exist.
    // "type" must be in each object, "version" is read only once the type fits, and "template_id"
    // only when the caller asks for one.
    if (object["type"] == type && object["version"] == version &&
        (template_id < 0 || object["template_id"] == template_id)) {
      return &object;
    }
  }
  return nullptr;
}

// The process ends by itself after the third datagram, because of --count 3, so no signal is sent
// and the test only waits. All three sends must therefore succeed, or the wait would run to its 20
// s limit.
TEST(AmbrelTemplates, ListenPrintsEachStreamsTemplatesAsJsonLinesAtTheEnd) {
  ListeningAmbrel listening = StartListening(
      "listen", {"--count", "3", "--templates", "--format", "json", "--output", "/dev/null"});
  ASSERT_TRUE(listening.process);
  // Both v9 datagrams go through this one sender. The second carries no template and has to be
  // decoded with the one from the first, so template 256 ends with 2 + 1 = 3 records and still a
  // single definition.
  const test_support::LoopbackSender exporter;
  ASSERT_TRUE(exporter.Send(listening.port, V9WithSampler()));
  ASSERT_TRUE(exporter.Send(listening.port, FlowDatagram::V9().Data(256, SmallFlows(1)).Build()));
  ASSERT_TRUE(test_support::SendToLoopback(listening.port, IpfixDataWithoutTemplate()));
  const test_support::ChildResult result = listening.process->Wait(20s);
  ASSERT_EQ(result.exit_status, 0) << result.err;

  const std::vector<nlohmann::json> objects = JsonLines(result.err);
  const nlohmann::json* data = Find(objects, "template", 9, 256);
  ASSERT_NE(data, nullptr) << result.err;
  EXPECT_EQ((*data)["exporter"], "127.0.0.1");
  EXPECT_EQ((*data)["kind"], "data");
  EXPECT_EQ((*data)["state"], "active");
  EXPECT_EQ((*data)["records"], 3);
  EXPECT_EQ((*data)["definitions"], 1);
  EXPECT_EQ((*data)["fields"][0]["name"], "sourceIPv4Address");
  EXPECT_EQ((*data)["fields"][0]["v9_name"], "IPV4_SRC_ADDR");
  EXPECT_EQ((*data)["fields"][3]["length"], 4);
  EXPECT_EQ((*data)["size_gap"], "no_packet_counter");
  // The sampling shown for data template 256 comes from the options record, not from a field of
  // its own: sampler 3 is the value of field 48, interval 512 that of field 50, and 257 is the
  // options template that described them.
  EXPECT_EQ((*data)["sampling"]["source"], "options");
  EXPECT_EQ((*data)["sampling"]["interval"], 512);
  EXPECT_EQ((*data)["sampling"]["field"], 50);
  EXPECT_EQ((*data)["sampling"]["sampler_id"], 3);
  EXPECT_EQ((*data)["sampling"]["options_template"], 257);

  const nlohmann::json* options = Find(objects, "template", 9, 257);
  ASSERT_NE(options, nullptr) << result.err;
  EXPECT_EQ((*options)["kind"], "options");
  // The scope field comes first in the list, ahead of the three ordinary ones, and is marked as
  // such.
  EXPECT_EQ((*options)["fields"][0]["name"], "System");
  EXPECT_EQ((*options)["fields"][0]["scope"], true);
  EXPECT_EQ((*options)["records"], 1);

  const nlohmann::json* waiting = Find(objects, "waiting", 10, 300);
  ASSERT_NE(waiting, nullptr) << result.err;
  EXPECT_EQ((*waiting)["sets"], 1);
  EXPECT_EQ((*waiting)["bytes"], 11);
  // No template id is passed here, since the line sums up a whole stream. The stream is listed
  // although it has no template, and its waiting set is counted.
  const nlohmann::json* ipfix = Find(objects, "stream", 10);
  ASSERT_NE(ipfix, nullptr) << result.err;
  EXPECT_EQ((*ipfix)["templates"], 0);
  EXPECT_EQ((*ipfix)["waiting_sets"], 1);
  EXPECT_EQ((*ipfix)["sampling"]["source"], "none");
  EXPECT_EQ(Find(objects, "verdict", 10), nullptr);  // it waited less than half a minute
}

// 2024-06-14 10:00:00 UTC
constexpr std::int64_t kT0 = 1'718'359'200'000'000'000;
// In nanoseconds like kT0, so kT0 + kMinute is 10:01:00 and kT0 + 4 * kMinute is 10:04:00.
constexpr std::int64_t kMinute = 60'000'000'000;

// An Ethernet frame with IPv4 (0x0800) and UDP (17), from port 40000 to 2055. Only the source
// address varies, and that is what makes two exporters of the frames below.
Bytes Frame(const std::string& source, const Bytes& payload) {
  return test_support::Ethernet(
      0x0800, test_support::Ipv4(source, "192.0.2.1", 17, test_support::Udp(40000, 2055, payload)));
}

// The capture runs from 10:00 to 10:04. The IPFIX set comes in the first frame and is still
// waiting at the last, hence "4 min"; the NSEL template comes at 10:01 and again at 10:04, hence
// "3 min after the one before". Ages taken from the host's clock would be counted from 2024 to now
// and match neither text.
TEST(AmbrelTemplates, ReadJudgesTheTemplatesOnTheCapturesClock) {
  test_support::TempDir dir;
  // A firewall's NSEL template: connection id, source, event, bytes each way; no flow counters.
  const Bytes nsel =
      FlowDatagram::V9()
          .Template(260, {{148, 4}, {8, 4}, {233, 1}, {231, 4}, {232, 4}})
          .Data(260, Cat({Be(77, 4), Bytes{10, 0, 0, 1}, Be(1, 1), Be(100, 4), Be(200, 4)}))
          .Build();
  test_support::WritePcap(dir.File("templates.pcap"), DLT_EN10MB,
                          {{Frame("192.0.2.8", IpfixDataWithoutTemplate()), kT0},
                           {Frame("192.0.2.7", nsel), kT0 + kMinute},
                           {Frame("192.0.2.7", nsel), kT0 + 4 * kMinute}});
  const test_support::ChildResult result =
      RunAmbrel({"read", dir.File("templates.pcap"), "--templates", "--output", "/dev/null"});
  ASSERT_EQ(result.exit_status, 0) << result.err;
  const std::vector<std::string> lines = Lines(result.err);
  // Compares whole lines, so indentation and wording must match exactly. The 17 bytes a record
  // expected below are the template's field lengths added up: 4 + 4 + 1 + 4 + 4.
  const auto has = [&](const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  };
  EXPECT_TRUE(
      has("templates of 192.0.2.7:40000 v9 source ID 0: 1 template; sampling none "
          "reported: flows count as unsampled"))
      << result.err;
  EXPECT_TRUE(
      has("  template 260 data: 5 fields, 17 bytes a record at least; first seen "
          "2024-06-14T10:01:00.000Z, refreshed 2024-06-14T10:04:00.000Z (3 min after the "
          "one before); 2 records decoded; redefined 0 times, withdrawn 0 times"))
      << result.err;
  EXPECT_TRUE(has("    3. firewallEvent (233, v9 NF_F_FW_EVENT), 1 byte")) << result.err;
  EXPECT_TRUE(
      has("    size: firewall event records (NSEL): events, not flow counters, so sizes "
          "stay empty"))
      << result.err;
  EXPECT_TRUE(has("  waiting: 1 set (11 bytes) for template 300, the oldest for 4 min"))
      << result.err;
  EXPECT_TRUE(
      has("  verdict: data for template 300 from 192.0.2.8 has waited 4 min: the "
          "exporter has not sent that template since we started; its template refresh "
          "interval may be longer than your patience"))
      << result.err;
}

// The -1 stays when the check did not start, and equals none of the statuses expected below.
// `line` takes all of standard output, its newline included.
struct CheckRun {
  int exit_status = -1;
  std::string line;
};

// Sends the datagrams in order through one sender, then waits for the check to end by itself. It
// uses EXPECT because gtest's ASSERT macros return without a value and so do not fit a function
// that returns one. Standard error must stay empty: the result belongs on standard output, where a
// monitoring system reads it.
CheckRun CheckTemplates(const std::vector<std::string>& args, const std::vector<Bytes>& sent) {
  ListeningAmbrel check = StartListening("check", args);
  if (!check.process) {
    return {};
  }
  const test_support::LoopbackSender exporter;
  for (const Bytes& datagram : sent) {
    EXPECT_TRUE(exporter.Send(check.port, datagram));
  }
  const test_support::ChildResult result = check.process->Wait(20s);
  EXPECT_EQ(result.err, "");
  return {result.exit_status, result.out};
}

// Walks through the four plugin statuses: 0 with nothing waiting, 1 while data waits within the
// limit, 2 past it, and 3 for wrong arguments. In the figures, "0.0s;;30.0" has an empty warning
// threshold and a critical one of 30 s.
TEST(AmbrelTemplates, CheckWarnsWhileDataWaitsAndIsCriticalAfterTheLimit) {
  // Generous times: on a busy host the check may start late.
  const CheckRun fine = CheckTemplates({"--within", "2", "--templates"}, {V9WithSampler()});
  EXPECT_EQ(fine.exit_status, 0) << fine.line;
  EXPECT_NE(fine.line.find(" templates=2 waiting_sets=0 oldest_wait=0.0s;;30.0\n"),
            std::string::npos)
      << fine.line;

  // The wait here stays far below those 30 s, so it is only a warning.
  const CheckRun waits =
      CheckTemplates({"--within", "2", "--templates"}, {IpfixDataWithoutTemplate()});
  EXPECT_EQ(waits.exit_status, 1) << waits.line;
  EXPECT_EQ(waits.line.rfind("AMBREL WARNING - 1 datagram from 127.0.0.1 (IPFIX) in ", 0), 0u)
      << waits.line;
  EXPECT_NE(waits.line.find(", data for template 300 from 127.0.0.1 has waited "),
            std::string::npos)
      << waits.line;
  EXPECT_NE(waits.line.find(" s: the exporter has not sent that template since we started"),
            std::string::npos)
      << waits.line;
  EXPECT_NE(waits.line.find(" templates=0 waiting_sets=1 oldest_wait="), std::string::npos)
      << waits.line;

  // The same datagram as before, but the limit is now 1 s, which the wait passes before the check
  // ends.
  const CheckRun critical = CheckTemplates({"--within", "3", "--templates", "--template-wait", "1"},
                                           {IpfixDataWithoutTemplate()});
  EXPECT_EQ(critical.exit_status, 2) << critical.line;
  EXPECT_EQ(critical.line.rfind("AMBREL CRITICAL - ", 0), 0u) << critical.line;

  const test_support::ChildResult misuse =
      RunAmbrel({"check", "--port", "2055", "--template-wait", "5"});
  EXPECT_EQ(misuse.exit_status, 3) << misuse.out;
  EXPECT_NE(misuse.out.find("--template-wait is for --templates only"), std::string::npos);
}

TEST(AmbrelTemplates, TheDoctorSaysWhichDataWaitsForItsTemplate) {
  ListeningAmbrel doctor = StartListening("doctor", {"--seconds", "1", "--format", "json"});
  ASSERT_TRUE(doctor.process);
  ASSERT_TRUE(test_support::SendToLoopback(doctor.port, IpfixDataWithoutTemplate()));
  const test_support::ChildResult result = doctor.process->Wait(20s);
  const nlohmann::json report = nlohmann::json::parse(result.out);
  if (report["cause"] != "arrives") {
    GTEST_SKIP() << "reception itself was judged faulty on this busy host: " << result.out;
  }
  // The exit status stays 0 although the templates check below says "fail": the datagrams do
  // arrive, and the missing template only adds a clause to the verdict.
  EXPECT_EQ(result.exit_status, 0) << result.out << result.err;
  EXPECT_NE(report["verdict"].get<std::string>().find(
                ", but data for template 300 from 127.0.0.1 has waited "),
            std::string::npos)
      << result.out;
  const nlohmann::json& last = report["checks"].back();
  EXPECT_EQ(last["check"], "templates") << result.out;
  EXPECT_EQ(last["status"], "fail") << result.out;
}

// Without --count the process serves until SIGTERM, which must still give status 0.
TEST(AmbrelTemplates, MetricsServeTheTemplateGaugesPerStream) {
  const int metrics_port = test_support::FreeLoopbackTcpPort();
  ListeningAmbrel listening = StartListening(
      "listen", {"--metrics", std::to_string(metrics_port), "--output", "/dev/null"});
  ASSERT_TRUE(listening.process);
  const test_support::LoopbackSender exporter;
  ASSERT_TRUE(exporter.Send(listening.port, V9WithSampler()));
  ASSERT_TRUE(exporter.Send(listening.port, IpfixDataWithoutTemplate()));

  httplib::Client client("127.0.0.1", metrics_port);
  std::string scraped;
  const auto shows = [&](const std::string& wanted) {
    return scraped.find(wanted) != std::string::npos;
  };
  // A datagram sent is not yet a datagram counted, so the scrape is repeated until both senders'
  // figures show. The patterns begin after the port label, whose number changes from run to run.
  // `scraped` lives outside the lambda so that the checks below look at the very text that passed.
  EXPECT_TRUE(test_support::WaitUntil(
      [&] {
        const httplib::Result got = client.Get("/metrics");
        scraped = got ? got->body : "";
        return shows(R"(,domain="0",version="10"} 1)") && shows(R"(version="9",kind="options"} 1)");
      },
      10s))
      << scraped;
  EXPECT_TRUE(shows("\nambrel_templates{exporter=\"127.0.0.1\",port=\"")) << scraped;
  EXPECT_TRUE(shows(R"(version="9",kind="data"} 1)")) << scraped;
  EXPECT_TRUE(shows("\nambrel_template_waiting_sets{exporter=\"127.0.0.1\"")) << scraped;
  EXPECT_TRUE(shows("\n# TYPE ambrel_template_waiting_oldest_seconds gauge\n")) << scraped;
  listening.process->Signal(SIGTERM);
  EXPECT_EQ(listening.process->Wait(20s).exit_status, 0);

  // An extra check of the format, made only where promtool is installed.
  if (access("/usr/bin/promtool", X_OK) == 0) {
    test_support::TempDir dir;
    // The unnamed stream is destroyed at the end of this statement, which closes the file. A named
    // one could still hold text in its buffer when promtool reads.
    std::ofstream(dir.File("metrics.txt")) << scraped;
    const std::string command = "/usr/bin/promtool check metrics < " + dir.File("metrics.txt") +
                                " > " + dir.File("promtool.txt") + " 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << std::ifstream(dir.File("promtool.txt")).rdbuf();
  }
}

}  // namespace
}  // namespace cli_test
