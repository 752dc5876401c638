/*
 * Runs whole captures through the main window: the tests set its controls, press Button1, send UDP
 * datagrams over loopback and compare the log, the recorded error boxes and the state of the
 * controls. StartOnFreePort begins a capture and returns the port to send to. Lines come from a
 * listener thread, so a test waits with WaitForLogLines before it reads them; that count includes
 * the header line. A null UDPServer tells that no capture is running, and tests that expect one to
 * end by itself wait for that.
 */
#include <gtest/gtest.h>

#include <QLocale>

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QScrollBar>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <exception>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#include "loopback.h"
#include "main/logview/log_view.h"
#include "main/widgets/spin_edit.h"
#include "tests/support/broken_socket.h"
#include "tests/support/thread_state.h"
#include "tests/support/wait_until.h"
#include "tools/netflow_v5_writer.h"
#include "window_fixture.h"

namespace {

using WindowCaptureTest = WindowTest;
using Bytes = std::vector<std::uint8_t>;

const QString kPacketHeader = QStringLiteral("time,version,count,peer");
const QString kFlowHeader = QStringLiteral("time,start,end,source,destination,size");

nf5::FlowRecord Flow(nf5::IPv4 source, std::uint16_t source_port, nf5::IPv4 destination,
                     std::uint16_t destination_port, std::uint32_t octets) {
  nf5::FlowRecord record;
  record.srcaddr = source;
  record.srcport = source_port;
  record.dstaddr = destination;
  record.dstport = destination_port;
  record.dOctets = octets;
  // In NetFlow v5 these are milliseconds of the sender's uptime. With the SysUptime of 10000 set
  // in TwoFlows, the flow began 6 seconds and ended 1 second before the datagram.
  record.First = 4000;
  record.Last = 9000;
  return record;
}

// The second record carries the largest 32-bit octet count, which would show as -1 if it were
// treated as signed.
Bytes TwoFlows() {
  const nf5::FlowRecord records[] = {
      Flow({10, 0, 0, 1}, 1234, {10, 0, 0, 200}, 80, 5000),
      Flow({10, 0, 0, 2}, 53, {10, 0, 0, 201}, 5353, 4294967295U),
  };
  nf5::Header header;
  header.SysUptime = 10000;
  return nf5::EncodeDatagram(header, records);
}

// A datagram of the given size whose first four bytes read as version and count.
Bytes Sized(std::size_t size, std::uint8_t version, std::uint8_t count) {
  Bytes bytes(size, 0xEE);
  // Both fields are two bytes, high byte first: Sized(4, 9, 2) gives 00 09 00 02 and reads as
  // version 9, count 2. A shorter datagram has no room for them and keeps its filler.
  if (size >= 4) {
    bytes[0] = 0;
    bytes[1] = version;
    bytes[2] = 0;
    bytes[3] = count;
  }
  return bytes;
}

// Every report line begins with the time it was made, then the fields.
void ExpectReportLine(const QString& line, const QString& fields) {
  EXPECT_TRUE(line.endsWith("," + fields))
      << line.toStdString() << " lacks " << fields.toStdString();
  EXPECT_GT(line.size(), fields.size() + 1) << line.toStdString() << " has no time";
}

// Button1 reads "Stop" and the other three controls are disabled exactly while a capture runs.
void ExpectCaptureRunning(TForm1& form, bool running) {
  EXPECT_EQ(form.Button1->text(), running ? QStringLiteral("Stop") : QStringLiteral("Start"));
  EXPECT_TRUE(form.Button1->isEnabled());
  const QList<QWidget*> locked = {form.ComboBox1, form.JvSpinEdit1, form.CheckBox2};
  for (QWidget* control : locked) {
    EXPECT_EQ(control->isEnabled(), !running) << control->metaObject()->className();
  }
  // The server object exists exactly as long as the capture, which is why tests can wait on this
  // pointer.
  EXPECT_EQ(form.UDPServer != nullptr, running);
}

void ExpectStopped(TForm1& form) {
  ExpectCaptureRunning(form, false);
}
void ExpectRunning(TForm1& form) {
  ExpectCaptureRunning(form, true);
}

TEST_F(WindowCaptureTest, ACaptureWhoseListenerFailsReturnsToStoppedAndSaysWhy) {
  TForm1& form = ShowWindow();
  const std::uint16_t port = StartOnFreePort();
  const LoopbackSender sender;
  sender.Send(port, Sized(4, 5, 1));
  // Seeing the first line proves that the listener is receiving before its socket is broken.
  ASSERT_TRUE(WaitForLogLines(2));
  ASSERT_TRUE(test_support::BreakUdpSocket(port));  // its next receive fails
  sender.Send(port, Sized(4, 5, 2));                // wakes the wait that still holds the socket
  ASSERT_TRUE(WaitUntil([&] { return form.UDPServer == nullptr; }))
      << "the window kept showing a capture that had ended";
  EXPECT_EQ(desktop_.errors,
            (std::vector<ShownMessage>{
                {"Kestrane Ambrel",
                 "The capture stopped: receiving failed (Socket operation on non-socket)."}}));
  ExpectStopped(form);
  EXPECT_GE(LogLines(form).size(), 2) << "the log was not kept";
}

TEST_F(WindowCaptureTest, ALogAboutToOutgrowItsLimitStopsTheCaptureKeepingEveryLine) {
  // Small enough to fill quickly: 4000 lines of about 40 bytes need some 160,000 bytes, against a
  // limit of 102,400.
  log_limit_bytes_ = 100 * 1024;
  // A default-constructed QLocale takes the current default, which is put back once the capture
  // has ended.
  const QLocale before;
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));  // groups with ","
  TForm1& form = ShowWindow();
  const std::uint16_t port = StartOnFreePort();
  const LoopbackSender sender;
  for (int i = 0; i < 4000; ++i) {  // a packet line takes about 40 bytes and its index entry
    sender.Send(port, Sized(4, 5, 1));
  }
  ASSERT_TRUE(WaitUntil([&] { return form.UDPServer == nullptr; })) << "the capture went on";
  QLocale::setDefault(before);
  ASSERT_EQ(desktop_.errors.size(), 1U);
  const QStringList lines = LogLines(form);
  // The message counts lines without the header. With 2046 entries in the list the number is 2045,
  // built from 2 and 045; the zero fill keeps the second part three digits wide. The size reads 0
  // MiB because the log is far smaller than one.
  const QString expected = QStringLiteral(
                               "The log is full (%1,%2 lines, 0 MiB). The capture was "
                               "stopped; save the log and start again.")
                               .arg((lines.size() - 1) / 1000)
                               .arg((lines.size() - 1) % 1000, 3, 10, QLatin1Char('0'));
  EXPECT_EQ(desktop_.errors[0].text, expected);
  // The expected text always has a thousands group, so it needs at least 1000 lines; staying below
  // 4000 shows that the limit ended the capture before all the datagrams were logged.
  EXPECT_GT(lines.size(), 1000);
  EXPECT_LT(lines.size(), 4000);
  for (const QString& line : lines.mid(1)) {
    ExpectReportLine(line, "5,1,127.0.0.1");
  }
  ExpectStopped(form);
}

TEST_F(WindowCaptureTest, PacketViewReportsEveryDatagramUntilStop) {
  TForm1& form = ShowWindow();
  const std::uint16_t port = StartOnFreePort();
  ExpectRunning(form);
  EXPECT_EQ(LogLines(form), QStringList{kPacketHeader});
  EXPECT_EQ(BoundUdpAddress(port), "0.0.0.0") << "\"Any\" listens on every local address";

  const LoopbackSender sender;
  sender.Send(port, TwoFlows());
  // The packet view needs no more than these four bytes, and it lists version 9 just like version
  // 5.
  sender.Send(port, Sized(4, 9, 2));
  ASSERT_TRUE(WaitForLogLines(3));
  const QStringList lines = LogLines(form);
  ASSERT_EQ(lines.size(), 3);
  ExpectReportLine(lines[1], "5,2,127.0.0.1");
  ExpectReportLine(lines[2], "9,2,127.0.0.1");

  form.Button1->click();
  ExpectStopped(form);
  EXPECT_TRUE(PortIsFree(port)) << "Stop releases the port";
  EXPECT_EQ(LogLines(form), lines) << "the lines stay after Stop";
}

TEST_F(WindowCaptureTest, FlowViewReportsEveryRecordInOrder) {
  TForm1& form = ShowWindow();
  // The view has to be chosen before Start, since the box is locked while a capture runs.
  form.CheckBox2->setChecked(true);
  const std::uint16_t port = StartOnFreePort();
  EXPECT_EQ(LogLines(form), QStringList{kFlowHeader});

  LoopbackSender().Send(port, TwoFlows());
  ASSERT_TRUE(WaitForLogLines(3));
  const QStringList lines = LogLines(form);
  ASSERT_EQ(lines.size(), 3);
  ExpectReportLine(lines[1], "10.0.0.1:1234,10.0.0.200:80,5000");
  ExpectReportLine(lines[2], "10.0.0.2:53,10.0.0.201:5353,4294967295");
  for (const QString& line : lines.mid(1)) {
    // Five commas make the six columns of the flow header, so start and end are present although
    // their values are not compared.
    EXPECT_EQ(line.count(','), 5) << line.toStdString();
  }
  form.Button1->click();
  ExpectStopped(form);
}

TEST_F(WindowCaptureTest, DatagramsUpToTheBufferSizeAreReportedLongerOnesDropped) {
  TForm1& form = ShowWindow();
  const std::uint16_t port = StartOnFreePort();
  const LoopbackSender sender;
  sender.Send(port, Bytes{});            // empty: no line
  sender.Send(port, Sized(8192, 5, 1));  // whole
  sender.Send(port, Sized(8193, 7, 7));  // too long: dropped
  sender.Send(port, Sized(4, 9, 2));     // the next one is reported
  ASSERT_TRUE(WaitForLogLines(3));
  // A line that should have been dropped could still be on its way, so events are served a little
  // longer before the exact count is checked.
  ProcessEventsFor(100ms);
  const QStringList lines = LogLines(form);
  ASSERT_EQ(lines.size(), 3) << form.Memo1->WholeText().toStdString();
  ExpectReportLine(lines[1], "5,1,127.0.0.1");
  ExpectReportLine(lines[2], "9,2,127.0.0.1");
}

TEST_F(WindowCaptureTest, PortInUseIsReportedAndTheNextStartWorksOnceItIsFree) {
  TForm1& form = ShowWindow();
  // Held through a pointer so that the port can be released in the middle of the test.
  auto holder = std::make_unique<PortHolder>();
  const std::uint16_t port = holder->Port();
  form.JvSpinEdit1->SetValue(port);

  form.Button1->click();
  // The holder is this test's own socket, so the box names this process.
  const QString holder_note =
      QStringLiteral(" It is held by window_test (process %1).").arg(::getpid());
  EXPECT_EQ(desktop_.errors,
            (std::vector<ShownMessage>{
                {"Kestrane Ambrel",
                 "Could not bind socket. Address and port are already in use." + holder_note}}));
  ExpectStopped(form);
  // The header is written even though the start failed.
  EXPECT_EQ(LogLines(form), QStringList{kPacketHeader});

  holder.reset();
  form.Button1->click();
  ExpectRunning(form);
  // The second click used the number still in the box, so the failed start had left it alone.
  EXPECT_EQ(form.UDPServer->BoundPort(), port);
  EXPECT_EQ(desktop_.errors.size(), 1U);
}

TEST_F(WindowCaptureTest, PortOutsideTheUdpRangeIsRefusedNotBoundAsAnother) {
  TForm1& form = ShowWindow();
  form.CheckBox2->setChecked(true);
  // Cut to 16 bits these would become 4464, 0 and 65535, all of them numbers that could be bound
  // without a complaint.
  for (const int value : {70000, 65536, -1}) {
    desktop_.errors.clear();
    form.JvSpinEdit1->SetValue(value);
    form.Button1->click();
    const QString message =
        QStringLiteral("Port %1 is not a UDP port; use a number from 0 to 65535.").arg(value);
    EXPECT_EQ(desktop_.errors, (std::vector<ShownMessage>{{"Kestrane Ambrel", message}}));
    ExpectStopped(form);
    EXPECT_EQ(LogLines(form), QStringList{kFlowHeader});
    EXPECT_EQ(form.JvSpinEdit1->Value(), value) << "the box keeps what the user typed";
  }
}

TEST_F(WindowCaptureTest, AStartInTheOtherViewBeginsAFreshLog) {
  TForm1& form = ShowWindow();
  std::uint16_t port = StartOnFreePort();
  LoopbackSender().Send(port, TwoFlows());
  // In the packet view the two flows make one line, which with the header is two; the flow view
  // below waits for three.
  ASSERT_TRUE(WaitForLogLines(2));
  form.Button1->click();

  form.CheckBox2->setChecked(true);
  port = StartOnFreePort();
  // The whole text is compared, so the packet lines must be gone and not merely followed by the
  // new header.
  EXPECT_EQ(form.Memo1->WholeText(), kFlowHeader + "\r\n");
  LoopbackSender().Send(port, TwoFlows());
  ASSERT_TRUE(WaitForLogLines(3));
  const QStringList lines = LogLines(form);
  EXPECT_EQ(lines[0], kFlowHeader);
  ExpectReportLine(lines[1], "10.0.0.1:1234,10.0.0.200:80,5000");
}

// The threads of this process started since `before`.
std::set<pid_t> ThreadsStartedSince(const std::set<pid_t>& before) {
  std::set<pid_t> started;
  for (const pid_t id : test_support::ThreadIds()) {
    if (!before.contains(id)) {
      started.insert(id);
    }
  }
  return started;
}

TEST_F(WindowCaptureTest, NoLineArrivesAfterStopEvenUnderAFlood) {
  TForm1& form = ShowWindow();
  // Taken before Start, so that the threads found afterwards and missing here belong to the
  // capture.
  const std::set<pid_t> before_start = test_support::ThreadIds();
  const std::uint16_t port = StartOnFreePort();
  const std::set<pid_t> capture_threads = ThreadsStartedSince(before_start);  // its listener
  constexpr int kMostDatagrams = 5000000;  // far more than arrive before Stop
  std::atomic<bool> stop_sending = false;
  std::atomic<bool> flood_over = false;
  std::thread flood([&] {
    const LoopbackSender sender;
    const Bytes datagram = Sized(4, 5, 1);
    for (int i = 0; i < kMostDatagrams && !stop_sending; ++i) {
      sender.Send(port, datagram);
    }
    flood_over = true;
  });
  // Kept in a variable and asserted after the join: a failed ASSERT returns at once, and
  // destroying a std::thread that is still joinable ends the whole program.
  const ::testing::AssertionResult flowing = WaitForLogLines(500);
  // Busy, as a user interface may be, serving no event: until the hand-over is full and the
  // listener sleeps, waiting for room.
  const bool listener_waits =
      flowing &&
      test_support::WaitUntil(
          [&] { return std::ranges::any_of(capture_threads, test_support::WaitsOnFutex); }, 30s);
  // Stop runs on the thread whose event handling makes room in the hand-over, so merely waiting
  // here for the sleeping listener would never end.
  form.Button1->click();
  const QString text_at_stop = form.Memo1->WholeText();
  // Read before the sender is told to stop, so a false flag_over means that datagrams were still
  // being sent throughout Stop.
  const bool stopped_under_flood = !flood_over;
  stop_sending = true;
  flood.join();
  ASSERT_TRUE(flowing);
  EXPECT_TRUE(listener_waits) << "the listener did not wait on a full hand-over";
  EXPECT_TRUE(stopped_under_flood) << "the datagrams had stopped before Stop";

  ExpectStopped(form);
  // Serving events gives a delivery queued before Stop the chance to appear, which the comparison
  // would then catch.
  ProcessEventsFor(300ms);
  EXPECT_EQ(form.Memo1->WholeText(), text_at_stop) << "a line arrived after Stop";
  EXPECT_TRUE(text_at_stop.endsWith(",5,1,127.0.0.1\r\n")) << "the last line is whole";
}

// Lines the log view has shown: what its scroll range takes in, read without taking the pending
// lines as a read of its text would. The empty line after the last line break counts.
int ShownLines(const LogView& view) {
  const QScrollBar* const bar = view.verticalScrollBar();
  // With 202 lines and 20 to a page the bar ends at 182, and 182 + 20 gives 202. While the text is
  // shorter than a page the bar ends at 0 and the sum is just the page size, so the sum is a line
  // count only for longer logs.
  return bar->maximum() + bar->pageStep();
}

TEST_F(WindowCaptureTest, LinesKeepArrivingWhileAModalBoxIsOpen) {
  constexpr int kDatagrams = 200;  // far more lines than the view shows at once
  TForm1& form = ShowWindow();
  const std::uint16_t port = StartOnFreePort();
  std::atomic<bool> send_failed = false;
  bool shown_while_open = false;
  // Runs while the About box is open, inside the trigger() call below.
  desktop_.while_box_open = [&] {
    // Sending has a thread of its own because this one is busy with the modal loop.
    std::thread sender([&] {
      try {
        const LoopbackSender loopback;
        for (int i = 0; i < kDatagrams; ++i) {
          loopback.Send(port, Sized(4, 5, 1));
          std::this_thread::sleep_for(1ms);  // within the socket's buffer, whatever its size
        }
      } catch (const std::exception&) {
        // An exception leaving a thread's function would end the program, so it becomes a flag
        // that is asserted later.
        send_failed = true;
      }
    });
    // The target is 202: 200 datagrams, the header and the empty line after the last line break.
    shown_while_open =
        RunModalLoopUntil([&] { return ShownLines(*form.Memo1) >= kDatagrams + 2; }, 10s);
    // The thread uses this function's variables by reference, so it must end before they go.
    sender.join();
  };
  form.About1->trigger();
  // The callback refers to locals of this test, while desktop_ belongs to the fixture and outlives
  // them.
  desktop_.while_box_open = nullptr;

  ASSERT_FALSE(send_failed);
  EXPECT_TRUE(shown_while_open) << ShownLines(*form.Memo1) << " lines shown while the box was open";
  EXPECT_EQ(desktop_.information.size(), 1U);
  EXPECT_EQ(LogLines(form).size(), kDatagrams + 1) << "the header and a line per datagram";
}

TEST_F(WindowCaptureTest, TheAddressListHoldsAnyThenTheHostsAddressesAsListed) {
  TForm1& form = CreateWindow([] {
    return std::vector<std::string>{"10.0.0.5", "192.168.1.20", "10.0.0.5"};
  });
  // "Any" and three addresses: the repeated one is kept and the order is not changed.
  ASSERT_EQ(form.ComboBox1->count(), 4);
  const QStringList expected = {"Any", "10.0.0.5", "192.168.1.20", "10.0.0.5"};
  for (int i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(form.ComboBox1->itemText(i), expected[i]) << i;
  }
  EXPECT_EQ(form.ComboBox1->currentIndex(), 0);
  EXPECT_TRUE(desktop_.errors.empty());
}

TEST_F(WindowCaptureTest, AChosenAddressIsTheOneBound) {
  TForm1& form = ShowWindow([] { return std::vector<std::string>{"127.0.0.1"}; });
  // Index 0 is "Any", so 1 is the single address supplied.
  form.ComboBox1->setCurrentIndex(1);
  const std::uint16_t port = StartOnFreePort();
  EXPECT_EQ(BoundUdpAddress(port), "127.0.0.1");
  LoopbackSender().Send(port, Sized(4, 5, 0));
  ASSERT_TRUE(WaitForLogLines(2));
  ExpectReportLine(LogLines(form)[1], "5,0,127.0.0.1");
}

TEST_F(WindowCaptureTest, AFailedAddressLookupLeavesAnEmptyListAndStartListensOnAll) {
  TForm1& form = CreateWindow(
      []() -> std::vector<std::string> { throw std::runtime_error("Host lookup failed"); });
  // The box shows the exception's text with a full stop added.
  EXPECT_EQ(desktop_.errors,
            (std::vector<ShownMessage>{{"Kestrane Ambrel", "Host lookup failed."}}));
  EXPECT_EQ(form.ComboBox1->count(), 0);
  // In a QComboBox -1 means that nothing is selected; a start in that state binds the same address
  // as "Any".
  EXPECT_EQ(form.ComboBox1->currentIndex(), -1);

  form.show();
  EXPECT_TRUE(form.isVisible());
  // Checked again because showing the window must not select an entry either.
  EXPECT_EQ(form.ComboBox1->currentIndex(), -1);
  const std::uint16_t port = StartOnFreePort();
  EXPECT_EQ(BoundUdpAddress(port), "0.0.0.0");
}

}  // namespace
