/*
 * Triggers the menu items as a user would and checks what reaches the outside: saved files,
 * message boxes, opened addresses and the settings file. Dialogs and boxes go through the
 * fixture's desktop_, which supplies the prepared answer and records each request, so an answer
 * has to be set before the action is triggered. The Save Log tests start from a real capture over
 * loopback that has already been stopped, so the log no longer changes while it is compared with
 * the file.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QPushButton>
#include <QTest>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <vector>

#include "loopback.h"
#include "main/logview/log_view.h"
#include "main/widgets/hyper_text_label.h"
#include "window_fixture.h"

namespace {

using WindowMenuTest = WindowTest;

const std::vector<std::uint8_t> kVersion5Count1 = {0, 5, 0, 1};

class WindowSaveLogTest : public WindowTest {
 protected:
  // A stopped capture that left the header and two report lines.
  TForm1& WindowWithThreeLines() {
    TForm1& form = ShowWindow();
    const std::uint16_t port = StartOnFreePort();
    const LoopbackSender sender;
    sender.Send(port, kVersion5Count1);
    sender.Send(port, kVersion5Count1);
    // One header plus two datagrams makes 3 lines. EXPECT is used because the ASSERT macros cannot
    // stand in a function that returns a value.
    EXPECT_TRUE(WaitForLogLines(3));
    // The same button that starts a capture stops it.
    form.Button1->click();
    return form;
  }
};

TEST_F(WindowSaveLogTest, WritesTheLogAsItsLinesEachEndedByCrLf) {
  TForm1& form = WindowWithThreeLines();
  const QString path = TempPath("log.txt");
  desktop_.save_answer = path;
  form.SaveLog1->trigger();

  ASSERT_EQ(desktop_.save_dialogs.size(), 1U);
  EXPECT_EQ(desktop_.save_dialogs[0].Filter, QStringLiteral("Textfiles (*.txt)"));
  EXPECT_EQ(desktop_.save_dialogs[0].DefaultExt, QStringLiteral("txt"));
  EXPECT_TRUE(desktop_.save_dialogs[0].FileName.isEmpty());
  const std::string saved = ReadFileBytes(path);
  EXPECT_EQ(saved, form.Memo1->WholeText().toStdString());
  EXPECT_TRUE(saved.starts_with("time,version,count,peer\r\n")) << saved;
  EXPECT_TRUE(saved.ends_with(",5,1,127.0.0.1\r\n")) << saved;
  std::size_t breaks = 0;
  // Steps 2 characters past each hit, the length of a break, so no break is counted twice.
  for (std::size_t at = saved.find("\r\n"); at != std::string::npos;
       at = saved.find("\r\n", at + 2)) {
    ++breaks;
  }
  EXPECT_EQ(breaks, 3U);
  EXPECT_EQ(saved.find('\n'), saved.find("\r\n") + 1) << "no bare line feeds";
  EXPECT_TRUE(desktop_.errors.empty());

  // The next Save Log offers the name chosen last, and replaces that file without asking.
  form.Memo1->Clear();
  // The log was just cleared, so an empty file afterwards shows that the old content was replaced
  // and not appended to.
  form.SaveLog1->trigger();
  ASSERT_EQ(desktop_.save_dialogs.size(), 2U);
  EXPECT_EQ(desktop_.save_dialogs[1].FileName, path);
  EXPECT_EQ(ReadFileBytes(path), "");
}

TEST_F(WindowSaveLogTest, TextTypedAfterTheLastLineIsSavedAsItStands) {
  TForm1& form = WindowWithThreeLines();
  form.Memo1->setFocus();
  // Ctrl+End puts the caret after the last line break, so "abc" forms a last line without a break,
  // and saving must not add one.
  QTest::keyClick(form.Memo1, Qt::Key_End, Qt::ControlModifier);
  QTest::keyClicks(form.Memo1, "abc");
  const QString path = TempPath("typed.txt");
  desktop_.save_answer = path;
  form.SaveLog1->trigger();
  const std::string saved = ReadFileBytes(path);
  EXPECT_TRUE(saved.ends_with(",5,1,127.0.0.1\r\nabc")) << saved;
  EXPECT_EQ(saved, form.Memo1->WholeText().toStdString());
}

TEST_F(WindowSaveLogTest, CancellingWritesAndShowsNothing) {
  TForm1& form = WindowWithThreeLines();
  // No answer stands for a cancelled dialog.
  desktop_.save_answer.reset();
  form.SaveLog1->trigger();
  EXPECT_EQ(desktop_.save_dialogs.size(), 1U);
  // Lists the whole directory, so a file written under any name would be noticed.
  EXPECT_TRUE(QDir(TempPath("")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
  EXPECT_TRUE(desktop_.errors.empty());
  EXPECT_TRUE(form.SaveDialog1.FileName.isEmpty());
}

TEST_F(WindowSaveLogTest, AFileInUseByAnotherProgramIsReportedAndLeftAsItWas) {
  // A running program's own file cannot be opened for writing on Linux ("Text file busy").
  const QString path = TempPath("busy.txt");
  ASSERT_TRUE(QFile::copy("/bin/sleep", path));
  // The owner needs execute permission, or the copy could not be started as a program.
  QFile::setPermissions(path, QFile::permissions(path) | QFile::ExeOwner);
  const std::string before = ReadFileBytes(path);
  QProcess other;
  // Sleeps for 30 seconds so that the file is still being executed when the save is tried; the
  // test kills it afterwards.
  other.start(path, {"30"});
  ASSERT_TRUE(other.waitForStarted());
  // Opened without O_TRUNC, so the probe leaves the content alone even where it succeeds. Success
  // means the kernel does not refuse the write, and the test has nothing to show.
  const int probe = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CLOEXEC);
  if (probe >= 0) {
    ::close(probe);
    other.kill();
    other.waitForFinished();
    GTEST_SKIP() << "this kernel lets a running program's file be written";
  }

  TForm1& form = WindowWithThreeLines();
  const QString log_before = form.Memo1->WholeText();
  desktop_.save_answer = path;
  form.SaveLog1->trigger();
  other.kill();
  other.waitForFinished();

  EXPECT_EQ(desktop_.errors,
            (std::vector<ShownMessage>{
                {"Kestrane Ambrel", "Cannot create file \"" + path + "\". Text file busy."}}));
  // Compares the bytes, since a save that emptied the file before failing would show the same
  // message.
  EXPECT_EQ(ReadFileBytes(path), before);
  EXPECT_EQ(form.Memo1->WholeText(), log_before);
  EXPECT_TRUE(form.isVisible());
}

TEST_F(WindowMenuTest, AboutShowsNameMakerAndAddressInAnInformationBox) {
  TForm1& form = ShowWindow();
  form.About1->trigger();
  EXPECT_EQ(desktop_.information,
            (std::vector<ShownMessage>{
                {"Information",
                 "Kestrane Ambrel 2.0\nMade by Kestrane Software\nhttp://www.kestrane.example"}}));
}

TEST_F(WindowMenuTest, OnlineHelpAndTheStatusBarLinkOpenTheMakersPages) {
  TForm1& form = ShowWindow();
  form.OnlineHelp1->trigger();
  // Emits the label's signal directly, so the test does not depend on where the link is drawn.
  emit form.JvHTLabel1->linkActivated(QStringLiteral("http://www.kestrane.example"));
  EXPECT_EQ(desktop_.opened_urls, (std::vector<QString>{"http://www.kestrane.example/tools",
                                                        "http://www.kestrane.example"}));
  EXPECT_TRUE(desktop_.errors.empty());
}

TEST_F(WindowMenuTest, ExitDuringACaptureStopsItWritesTheSettingsAndCloses) {
  TForm1& form = ShowWindow();
  const std::uint16_t port = StartOnFreePort();
  form.Exit1->trigger();
  EXPECT_FALSE(form.isVisible());
  EXPECT_EQ(form.UDPServer, nullptr);
  // Binding on all local addresses succeeds only once the capture's socket is closed, so this
  // checks the release itself and not just the null pointer.
  EXPECT_TRUE(PortIsFree(port));
  EXPECT_EQ(ReadFileBytes(SettingsPath()), "[local]\r\nport=0\r\nbindip=0\r\n");
}

}  // namespace
