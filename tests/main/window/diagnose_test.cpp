/*
 * Runs the reception diagnosis from the main window's menu, both beside a running capture, whose
 * datagrams it counts, and without one, when the doctor binds the port itself. OpenDiagnosis
 * triggers the action and finds the dialog among the window's children; the tests then wait until
 * Running() turns false, or interrupt the watch by closing, starting or exiting. doctor_watch_
 * sets how long the doctor may watch, so a long value with a short time limit shows that an
 * interruption really cut it short. The last test covers the message of a failed bind.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QPointer>
#include <QPushButton>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "loopback.h"
#include "main/widgets/spin_edit.h"
#include "main/window/diagnose_dialog.h"
#include "tests/support/port_holder_process.h"
#include "window_fixture.h"

namespace {

using WindowDiagnoseTest = WindowTest;

// Two 16-bit numbers in network order, version 5 and count 1, with no flow record behind them.
const std::vector<std::uint8_t> kVersion5Count1 = {0, 5, 0, 1};

std::string Text(const QString& text) {
  return text.toStdString();
}

// Returns null if the window has no such dialog, so callers assert on the result first. The
// window's child list is searched, so this also finds a dialog that was already open.
DiagnoseDialog* OpenDiagnosis(TForm1& form) {
  form.DiagnoseReception1->trigger();
  return form.findChild<DiagnoseDialog*>();
}

TEST_F(WindowDiagnoseTest, DuringACaptureTheVerdictCountsItsDatagramsAndCopyTakesTheText) {
  TForm1& form = ShowWindow();
  const std::uint16_t port = StartOnFreePort();
  DiagnoseDialog* dialog = OpenDiagnosis(form);
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_FALSE(dialog->isModal());
  EXPECT_TRUE(dialog->Running());
  EXPECT_FALSE(dialog->CopyButton()->isEnabled());

  const LoopbackSender sender;
  // Sends again at every poll: a single datagram could arrive before the diagnosis has begun to
  // count.
  ASSERT_TRUE(WaitUntil([&] {
    sender.Send(port, kVersion5Count1);
    return !dialog->Running();
  })) << "the diagnosis did not finish";
  const std::string text = Text(dialog->ResultText());
  EXPECT_NE(text.find("reception works"), std::string::npos) << text;
  EXPECT_NE(text.find("[pass]"), std::string::npos) << text;

  dialog->CopyButton()->click();
  EXPECT_EQ(QApplication::clipboard()->text(), dialog->ResultText());
  dialog->CloseButton()->click();
  EXPECT_FALSE(dialog->isVisible());
}

TEST_F(WindowDiagnoseTest, WhenStoppedTheDoctorWatchesThePortItselfAndReportsWhatItCannotCheck) {
  TForm1& form = ShowWindow();
  form.JvSpinEdit1->SetValue(0);  // not a port the doctor can watch: it says so, nothing throws
  DiagnoseDialog* dialog = OpenDiagnosis(form);
  ASSERT_NE(dialog, nullptr);
  ASSERT_TRUE(WaitUntil([&] { return !dialog->Running(); }));
  EXPECT_TRUE(dialog->ResultText().startsWith("The diagnosis failed: "))
      << Text(dialog->ResultText());

  const PortHolder free_port;
  const std::uint16_t port = free_port.Port();
  form.JvSpinEdit1->SetValue(port);
  // The dialog from the failed run is still open and is used again, so the old pointer must show
  // the new run.
  form.DiagnoseReception1->trigger();
  ASSERT_TRUE(dialog->Running());
  ASSERT_TRUE(WaitUntil([&] { return !dialog->Running(); }));
  // Checks the form and not the verdict: some line after the first has to begin with a bracketed
  // mark like the [pass] of the test above.
  EXPECT_TRUE(dialog->ResultText().contains("\n[")) << Text(dialog->ResultText());
  EXPECT_TRUE(desktop_.errors.empty());
}

TEST_F(WindowDiagnoseTest, ClosingTheDialogOrTheWindowWhileItRunsIsSafe) {
  // Long enough for the diagnosis to be still under way while the dialog is closed, asked for
  // again and the window destroyed.
  doctor_watch_ = 2s;
  TForm1& form = ShowWindow();
  StartOnFreePort();
  // A QPointer turns null when its object is deleted, which is how the checks below tell a deleted
  // dialog from a hidden one.
  QPointer<DiagnoseDialog> dialog = OpenDiagnosis(form);
  ASSERT_TRUE(dialog);
  dialog->CloseButton()->click();
  ProcessEventsFor(50ms);
  EXPECT_FALSE(dialog) << "a closed dialog goes";

  // Asked again meanwhile, a new dialog shows the diagnosis under way.
  form.DiagnoseReception1->trigger();
  dialog = form.findChild<DiagnoseDialog*>();
  ASSERT_TRUE(dialog);
  EXPECT_TRUE(dialog->Running());
  form.close();
  form_.reset();  // waits for the doctor, whose result then has nowhere to go
  // Lets events still queued run after the window is gone, so a late result that touched it would
  // show up here.
  ProcessEventsFor(50ms);
}

// A diagnosis of a stopped window binds the port itself for its watch.
class WindowDiagnosingTest : public WindowDiagnoseTest {
 protected:
  // Starts a diagnosis on a port that was free a moment ago and returns once the doctor has bound
  // it, so a caller can test that the port is let go. The wait uses EXPECT because ASSERT cannot
  // leave a function that returns a value.
  DiagnoseDialog* DiagnoseFreePort(TForm1& form) {
    port_ = PortHolder().Port();         // free once the holder is gone
    form.ComboBox1->setCurrentIndex(1);  // 127.0.0.1
    form.JvSpinEdit1->SetValue(port_);
    DiagnoseDialog* dialog = OpenDiagnosis(form);
    // Read from the kernel's table: a test bind could make the doctor find the port taken.
    EXPECT_TRUE(WaitUntil([&] { return BoundUdpAddress(port_).has_value(); }))
        << "the doctor binds the port";
    return dialog;
  }
  // The port of the latest diagnosis; the next DiagnoseFreePort overwrites it, so a test that
  // still needs the earlier one has to copy it.
  std::uint16_t port_ = 0;
};

TEST_F(WindowDiagnosingTest, StartCancelsTheDiagnosisAndTakesItsPort) {
  doctor_watch_ = 30s;
  TForm1& form = ShowWindow();
  DiagnoseDialog* dialog = DiagnoseFreePort(form);
  ASSERT_NE(dialog, nullptr);
  const auto start = std::chrono::steady_clock::now();
  form.Button1->click();
  // The watch would last 30 s, so coming back within 1 s means it was cancelled and not waited
  // out.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
  // The text after << is built only if the check fails, so at(0) is not reached while the list is
  // empty.
  EXPECT_TRUE(desktop_.errors.empty()) << Text(desktop_.errors.at(0).text);
  ASSERT_NE(form.UDPServer, nullptr);
  EXPECT_EQ(form.UDPServer->BoundPort(), port_);
  EXPECT_FALSE(dialog->Running());
  ProcessEventsFor(50ms);
  EXPECT_TRUE(dialog->ResultText().isEmpty()) << "a cancelled diagnosis tells nothing";
}

TEST_F(WindowDiagnosingTest, ExitClosingTheDialogOrANewDiagnosisEndItAtOnce) {
  doctor_watch_ = 30s;
  TForm1& form = ShowWindow();
  QPointer<DiagnoseDialog> dialog = DiagnoseFreePort(form);
  ASSERT_TRUE(dialog);
  auto start = std::chrono::steady_clock::now();
  dialog->CloseButton()->click();
  // No events are run between the click and this check: the port has to be free by the time the
  // click returns.
  EXPECT_FALSE(BoundUdpAddress(port_));
  EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
  ProcessEventsFor(50ms);
  EXPECT_FALSE(dialog) << "a closed dialog goes";

  dialog = DiagnoseFreePort(form);
  const std::uint16_t first_port = port_;
  dialog = DiagnoseFreePort(form);  // another port: the first diagnosis lets its port go
  EXPECT_FALSE(BoundUdpAddress(first_port));
  ASSERT_TRUE(dialog);
  EXPECT_TRUE(dialog->Running());

  start = std::chrono::steady_clock::now();
  form.Exit1->trigger();
  // Destroying the window belongs to the measured time, since it has to wait for the doctor's end.
  form_.reset();
  EXPECT_LT(std::chrono::steady_clock::now() - start, 1s) << "the window and its doctor are gone";
  EXPECT_FALSE(BoundUdpAddress(port_));
  ProcessEventsFor(50ms);
}

TEST_F(WindowDiagnoseTest, ABindFailureNamesTheProgramHoldingThePort) {
  // The port is held by another process, whose name and number the message must give; the holder
  // has to live until the click below has tried to bind.
  const test_support::PortHolderProcess holder("nfcapd");
  TForm1& form = ShowWindow();
  form.ComboBox1->setCurrentIndex(1);  // 127.0.0.1
  form.JvSpinEdit1->SetValue(holder.Port());
  form.Button1->click();
  EXPECT_FALSE(form.UDPServer);
  ASSERT_EQ(desktop_.errors.size(), 1U);
  EXPECT_EQ(Text(desktop_.errors[0].text),
            "Could not bind socket. Address and port are already in use. It is held by nfcapd "
            "(process " +
                std::to_string(holder.Pid()) + ").");
}

}  // namespace
