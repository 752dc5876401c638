// The whole real path across threads: listener, report, hand-over and log view, as the window
// runs it; built also under ThreadSanitizer.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QPushButton>

#include <cstdint>
#include <vector>

#include "loopback.h"
#include "main/widgets/spin_edit.h"
#include "tools/netflow_v5_writer.h"
#include "window_fixture.h"

namespace {

using WindowCaptureThreadsTest = WindowTest;

std::vector<std::uint8_t> ThirtyFlows() {
  std::vector<nf5::FlowRecord> records(30);
  for (std::size_t i = 0; i < records.size(); ++i) {
    records[i].srcaddr = {10, 0, 0, static_cast<std::uint8_t>(i)};
    records[i].dOctets = static_cast<std::uint32_t>(i);
  }
  nf5::Header header;
  header.SysUptime = 10000;
  return nf5::EncodeDatagram(header, records);
}

TEST_F(WindowCaptureThreadsTest, EveryLineOfABurstReachesTheLogInOrderThenStopEndsIt) {
  TForm1& form = ShowWindow();
  // Under 65536 pixels Qt converts the window's image on this thread, not in its uninstrumented
  // thread pool, so ThreadSanitizer sees only our threads.
  form.resize(300, 200);
  form.CheckBox2->setChecked(true);
  const std::uint16_t port = StartOnFreePort();
  constexpr int kDatagrams = 200;
  const LoopbackSender sender;
  const std::vector<std::uint8_t> datagram = ThirtyFlows();
  for (int i = 0; i < kDatagrams; ++i) {
    sender.Send(port, datagram);
  }
  ASSERT_TRUE(WaitForLogLines(1 + kDatagrams * 30));
  form.Button1->click();  // Stop
  EXPECT_EQ(form.UDPServer, nullptr);
  const QStringList lines = LogLines(form);
  ASSERT_EQ(lines.size(), 1 + kDatagrams * 30);
  EXPECT_TRUE(lines[1].endsWith(",10.0.0.0:0,0.0.0.0:0,0")) << lines[1].toStdString();
  EXPECT_TRUE(lines[30].endsWith(",10.0.0.29:0,0.0.0.0:0,29")) << lines[30].toStdString();
}

}  // namespace
