// The window and `ambrel listen` make the same lines of the same NetFlow v5 datagrams.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QPushButton>

#include <cstdint>
#include <string>
#include <vector>

#include "loopback.h"
#include "tests/support/child_process.h"
#include "tests/support/udp_ports.h"
#include "tests/support/wait_until.h"
#include "tools/netflow_v5_writer.h"
#include "window_fixture.h"

namespace {

using SameLinesAsAmbrelTest = WindowTest;
using Bytes = std::vector<std::uint8_t>;

nf5::FlowRecord Flow(std::uint8_t host, std::uint16_t port, std::uint32_t first,
                     std::uint32_t last) {
  nf5::FlowRecord record;
  record.srcaddr = {10, 0, 0, host};
  record.srcport = port;
  record.dstaddr = {192, 0, 2, 200};
  record.dstport = 443;
  record.dOctets = 1000U * host;
  record.First = first;
  record.Last = last;
  return record;
}

// Three datagrams: plain flows, one whose uptime wrapped between First and the export, and one
// of another version that only the packet view reports.
std::vector<Bytes> Datagrams() {
  nf5::Header header;
  header.SysUptime = 100'000;
  const nf5::FlowRecord plain[] = {Flow(1, 1234, 40'000, 90'000), Flow(2, 53, 95'000, 99'000)};
  nf5::Header wrapped;
  wrapped.SysUptime = 3'000;
  const nf5::FlowRecord across_wrap[] = {Flow(3, 8080, 4'294'960'000U, 1'000)};
  Bytes other_version(24, 0);
  other_version[1] = 9;
  other_version[3] = 1;
  return {nf5::EncodeDatagram(header, plain), nf5::EncodeDatagram(wrapped, across_wrap),
          other_version};
}

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(text.substr(start, end - start));
  }
  return lines;
}

// A date-time text with every digit made '9': the format, whatever the moment.
std::string Shape(std::string text) {
  for (char& c : text) {
    if (c >= '0' && c <= '9') {
      c = '9';
    }
  }
  return text;
}

// Fields 0..n of a line split at ','.
std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> fields;
  std::size_t start = 0;
  for (std::size_t end; (end = line.find(',', start)) != std::string::npos; start = end + 1) {
    fields.push_back(line.substr(start, end - start));
  }
  fields.push_back(line.substr(start));
  return fields;
}

void ExpectSameLines(const QStringList& window_lines, const std::vector<std::string>& ambrel,
                     std::size_t time_fields) {
  ASSERT_EQ(static_cast<std::size_t>(window_lines.size()), ambrel.size());
  EXPECT_EQ(window_lines[0].toStdString(), ambrel[0]) << "header line";
  for (std::size_t i = 1; i < ambrel.size(); ++i) {
    const std::vector<std::string> ours = Fields(window_lines[static_cast<int>(i)].toStdString());
    const std::vector<std::string> theirs = Fields(ambrel[i]);
    ASSERT_EQ(ours.size(), theirs.size()) << ambrel[i];
    // The times of receipt differ by the moments the two programs took the datagram; their
    // texts have the same form, and every other field is the same.
    for (std::size_t f = 0; f < ours.size(); ++f) {
      if (f < time_fields) {
        EXPECT_EQ(Shape(ours[f]), Shape(theirs[f])) << "field " << f << " of " << ambrel[i];
      } else {
        EXPECT_EQ(ours[f], theirs[f]) << "field " << f << " of " << ambrel[i];
      }
    }
  }
}

TEST_F(SameLinesAsAmbrelTest, BothViewsGiveTheWindowsLinesLineForLine) {
  struct View {
    const char* name;
    bool flows;
    int lines;  // after the header
    std::size_t time_fields;
  };
  for (const View view : {View{"packet", false, 3, 1}, View{"flow", true, 3, 3}}) {
    SCOPED_TRACE(view.name);
    TForm1& form = form_ ? *form_ : ShowWindow();
    form.CheckBox2->setChecked(view.flows);
    const std::uint16_t window_port = StartOnFreePort();

    const std::uint16_t ambrel_port = test_support::FreeUdpPort();
    std::vector<std::string> argv = {KA_AMBREL_PATH, "listen", "--bind",
                                     "127.0.0.1",    "--port", std::to_string(ambrel_port),
                                     "--count",      "3"};
    if (view.flows) {
      argv.emplace_back("--flows");
    }
    test_support::ChildProcess ambrel(argv);  // the test's own locale and time zone
    ASSERT_TRUE(test_support::WaitUntil(
        [&] { return test_support::UdpReceiveQueueBytes(ambrel_port).has_value(); }, 10s))
        << "ambrel did not start listening";

    const LoopbackSender sender;
    for (const Bytes& datagram : Datagrams()) {
      sender.Send(window_port, datagram);
      sender.Send(ambrel_port, datagram);
    }
    ASSERT_TRUE(WaitForLogLines(1 + view.lines));
    const test_support::ChildResult result = ambrel.Wait(10s);
    ASSERT_EQ(result.exit_status, 0) << result.err;
    form.Button1->click();  // Stop

    ExpectSameLines(LogLines(form), SplitLines(result.out), view.time_fields);
  }
}

}  // namespace
