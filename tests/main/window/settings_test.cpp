/*
 * Checks how the main window takes its port and bind address from an INI file when it is shown and
 * writes them back when it closes. The tests put a file, or something that stands in its way, in
 * place first, then call ShowWindow, and afterwards compare the file's exact bytes and the message
 * boxes collected in desktop_.errors. A failed save refuses the first close and shows a box; the
 * next close goes without saving. Where the file lies is decided through find_settings_place_,
 * which has to be replaced before ShowWindow because the window asks for the place while it is
 * being shown.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QPushButton>

#include <filesystem>
#include <functional>
#include <string>
#include <system_error>
#include <vector>

#include "loopback.h"
#include "main/widgets/spin_edit.h"
#include "settings/settings_place.h"
#include "window_fixture.h"

namespace {

using WindowSettingsTest = WindowTest;

std::vector<std::string> TwoAddresses() {
  return {"10.0.0.5", "192.168.1.20"};
}

TEST_F(WindowSettingsTest, WithoutAFileTheDefaultsShowAndCloseWritesThem) {
  TForm1& form = ShowWindow(TwoAddresses);
  EXPECT_EQ(form.JvSpinEdit1->Value(), 2048);
  EXPECT_EQ(form.ComboBox1->currentIndex(), 0);
  EXPECT_FALSE(QFileInfo::exists(SettingsPath())) << "reading never creates the file";

  EXPECT_TRUE(form.close());
  // The whole file is compared byte for byte: CRLF line ends, port before bindip, and nothing
  // after the last line end.
  EXPECT_EQ(ReadFileBytes(SettingsPath()), "[local]\r\nport=2048\r\nbindip=0\r\n");
  EXPECT_TRUE(desktop_.errors.empty());
}

TEST_F(WindowSettingsTest, StoredPortAndAddressAreShownAndWrittenBack) {
  WriteFileBytes(SettingsPath(), "[local]\r\nport=8080\r\nbindip=2\r\n");
  TForm1& form = ShowWindow(TwoAddresses);
  EXPECT_EQ(form.JvSpinEdit1->Value(), 8080);
  EXPECT_EQ(form.ComboBox1->currentIndex(), 2);
  EXPECT_EQ(form.ComboBox1->currentText(), QStringLiteral("192.168.1.20"));

  // Both values change, so a close that merely left the old file in place would fail the
  // comparison below.
  form.JvSpinEdit1->SetValue(2055);
  form.ComboBox1->setCurrentIndex(1);
  EXPECT_TRUE(form.close());
  EXPECT_EQ(ReadFileBytes(SettingsPath()), "[local]\r\nport=2055\r\nbindip=1\r\n");
}

// The name means that the file is read once, not that it is write-protected. The file appears
// after the first show, so a second read on hide and show would bring up 8080 and index 2.
TEST_F(WindowSettingsTest, TheFileIsReadOnlyWhenTheWindowIsFirstShown) {
  TForm1& form = ShowWindow(TwoAddresses);
  WriteFileBytes(SettingsPath(), "[local]\r\nport=8080\r\nbindip=2\r\n");
  form.hide();
  form.show();
  EXPECT_EQ(form.JvSpinEdit1->Value(), 2048);
  EXPECT_EQ(form.ComboBox1->currentIndex(), 0);
}

// The list holds indexes 0 to 2, so 5 selects nothing and becomes -1. Closing writes that -1, so
// the stored 5 does not survive.
TEST_F(WindowSettingsTest, AnIndexBeyondTheListSelectsNothingAndStartListensOnAll) {
  WriteFileBytes(SettingsPath(), "[local]\r\nport=0\r\nbindip=5\r\n");
  TForm1& form = ShowWindow(TwoAddresses);
  EXPECT_EQ(form.ComboBox1->currentIndex(), -1);
  EXPECT_TRUE(form.ComboBox1->currentText().isEmpty());

  // Port 0 lets the system pick a free port, which is why the bound port is asked of the server.
  form.Button1->click();
  ASSERT_NE(form.UDPServer, nullptr);
  EXPECT_EQ(BoundUdpAddress(form.UDPServer->BoundPort()), "0.0.0.0");
  EXPECT_TRUE(form.close());
  EXPECT_EQ(ReadFileBytes(SettingsPath()), "[local]\r\nport=0\r\nbindip=-1\r\n");
}

// 70000 is above 65535 and -1 is below 0, yet neither is clamped on its way into the box. Starting
// a capture with such a port is not tried here.
TEST_F(WindowSettingsTest, PortsOutsideTheUdpRangeAreShownUnchanged) {
  for (const int port : {70000, -1}) {
    WriteFileBytes(SettingsPath(), "[local]\r\nport=" + std::to_string(port) + "\r\n");
    TForm1& form = ShowWindow(TwoAddresses);
    EXPECT_EQ(form.JvSpinEdit1->Value(), port);
    EXPECT_EQ(form.ComboBox1->currentIndex(), 0) << "a missing bindip reads as 0";
  }
}

// An empty box counts as 0; it falls back neither to the default 2048 nor to the value shown
// before.
TEST_F(WindowSettingsTest, AnEmptiedPortBoxIsWrittenAsZero) {
  TForm1& form = ShowWindow(TwoAddresses);
  form.JvSpinEdit1->clear();
  EXPECT_TRUE(form.close());
  EXPECT_EQ(ReadFileBytes(SettingsPath()), "[local]\r\nport=0\r\nbindip=0\r\n");
}

TEST_F(WindowSettingsTest, AnUnwritableFileIsReportedOnceAndTheNextCloseGoesWithoutSaving) {
  // Even root cannot open a folder for writing as a file, so this case needs no skip for root,
  // unlike those that rest on permissions.
  ASSERT_TRUE(QDir().mkdir(SettingsPath()));  // a folder where the file should be
  TForm1& form = ShowWindow(TwoAddresses);
  form.JvSpinEdit1->SetValue(0);
  form.Button1->click();
  ASSERT_NE(form.UDPServer, nullptr);
  // Kept now, because the refused close below still stops the capture and leaves UDPServer null.
  const std::uint16_t port = form.UDPServer->BoundPort();

  const ShownMessage unable = {"Kestrane Ambrel", "Unable to write to " + SettingsPath() + "."};
  EXPECT_FALSE(form.close());
  EXPECT_EQ(desktop_.errors, std::vector<ShownMessage>{unable});
  EXPECT_TRUE(form.isVisible());
  EXPECT_EQ(form.Button1->text(), QStringLiteral("Start"));
  EXPECT_TRUE(form.ComboBox1->isEnabled());
  EXPECT_EQ(form.UDPServer, nullptr);
  EXPECT_TRUE(PortIsFree(port)) << "the capture was stopped before the settings were written";

  EXPECT_TRUE(form.close()) << "the second close goes without saving";
  EXPECT_FALSE(form.isVisible());
  EXPECT_EQ(desktop_.errors, std::vector<ShownMessage>{unable});
}

// Settings files an ordinary user meets that can be neither read nor written as a file, in a
// folder the user may write. Each is told once at the first close; the second close goes.
TEST_F(WindowSettingsTest, EveryUnusableSettingsFileLetsTheWindowClose) {
  const QString path = SettingsPath();
  const std::string file = path.toStdString();
  struct Case {
    const char* name;
    std::function<void()> make;
    bool needs_ordinary_user;
  };
  // Several of these would trap a plain read to the end: opening a FIFO may wait for its other
  // end, and /dev/zero has no end.
  const Case cases[] = {
      {"a 100 MB file",
       [&] {
         // Growing a one-byte file by resize_file gives the size without writing 100 MB of data
         // from the test.
         WriteFileBytes(path, "x");
         std::filesystem::resize_file(file, 100 * 1024 * 1024);
       },
       false},
      {"a folder", [&] { std::filesystem::create_directory(file); }, false},
      {"a FIFO", [&] { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); }, false},
      {"a link to /dev/zero", [&] { std::filesystem::create_symlink("/dev/zero", file); }, false},
      {"a mode-000 file",
       [&] {
         // The content goes in first, since an ordinary user could no longer write it once the
         // permissions are gone.
         WriteFileBytes(path, "[local]\r\nport=2055\r\n");
         std::filesystem::permissions(file, std::filesystem::perms::none);
       },
       true},
      {"a symbolic link loop", [&] { std::filesystem::create_symlink(file, file); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.needs_ordinary_user && ::geteuid() == 0) {
      continue;  // root reads and writes anything; the nonroot run covers these
    }
    // For a link, remove_all deletes the link and not its target, so /dev/zero stays untouched.
    std::filesystem::remove_all(file);
    c.make();
    desktop_.errors.clear();
    TForm1& form = ShowWindow(TwoAddresses);
    // Either outcome passes: a first close that succeeds must have shown no box, and a refused one
    // must have shown exactly one.
    const bool first_close = form.close();
    const ShownMessage unable = {"Kestrane Ambrel", "Unable to write to " + path + "."};
    if (first_close) {
      // The streamed text is evaluated just when the check fails, so at(0) is not reached with an
      // empty list.
      EXPECT_TRUE(desktop_.errors.empty()) << desktop_.errors.at(0).text.toStdString();
    } else {
      EXPECT_EQ(desktop_.errors, std::vector<ShownMessage>{unable}) << "the box, once";
      EXPECT_TRUE(form.close()) << "the second close goes";
    }
    EXPECT_FALSE(form.isVisible());
    std::filesystem::remove_all(file);
  }
}

TEST_F(WindowSettingsTest, ASettingsPathThatCannotBeMadeIsReportedAndTheWindowStays) {
  const std::filesystem::filesystem_error unreadable(
      "read_symlink", "/proc/self/exe", std::make_error_code(std::errc::no_such_file_or_directory));
  // The exception is captured by value because the function object outlives the local variable.
  find_settings_place_ = [unreadable]() -> settings::SettingsPlace { throw unreadable; };
  TForm1& form = ShowWindow(TwoAddresses);
  const ShownMessage failed = {"Kestrane Ambrel", QString::fromUtf8(unreadable.what()) + "."};
  EXPECT_TRUE(form.isVisible());
  EXPECT_EQ(desktop_.errors, std::vector<ShownMessage>{failed}) << "reported when shown";

  EXPECT_FALSE(form.close());
  // One box came at showing and a second, with the same text, at the first close.
  EXPECT_EQ(desktop_.errors, (std::vector<ShownMessage>{failed, failed}));
  EXPECT_TRUE(form.isVisible());
  EXPECT_TRUE(form.close()) << "told once at close, the next close goes without saving";
}

// An installation folder and a per-user configuration folder in the test's temporary folder,
// chosen between as the program chooses.
class PerUserSettingsTest : public WindowSettingsTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(QDir().mkdir(TempPath(QStringLiteral("installed"))));
    // Runs when the window asks for the place, so a test can still change the folders after SetUp.
    find_settings_place_ = [this] { return settings::ChooseSettingsPlace(installed_, per_user_); };
  }
  // Setting permissions throws if the installed folder is missing, so a test that removes it must
  // make it again.
  void TearDown() override {
    WindowSettingsTest::TearDown();
    // Writable again, so that the temporary folder can be removed.
    std::filesystem::permissions(TempPath(QStringLiteral("installed")).toStdString(),
                                 std::filesystem::perms::owner_all);
  }

  const std::string installed_ = TempPath(QStringLiteral("installed/quorvex.ini")).toStdString();
  const std::string config_ = TempPath(QStringLiteral("config")).toStdString();
  // Built from config_, which therefore has to be declared before it.
  const std::string per_user_ = config_ + "/kestrane-ambrel/quorvex.ini";
};

TEST_F(PerUserSettingsTest, AReadOnlyInstallationStartsFromItsFileAndClosesIntoThePerUserOne) {
  if (::geteuid() == 0) {
    GTEST_SKIP() << "root may write any folder; the nonroot run covers this";
  }
  const std::string administrators = "[local]\r\nport=8080\r\nbindip=2\r\n";
  WriteFileBytes(QString::fromStdString(installed_), administrators);
  // Both the file and its folder lose write permission, so the file can be neither overwritten nor
  // replaced by a new one. The folder keeps its execute bit, without which the file inside could
  // not be opened for reading.
  std::filesystem::permissions(installed_, std::filesystem::perms::owner_read);
  std::filesystem::permissions(
      TempPath(QStringLiteral("installed")).toStdString(),
      std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  TForm1& form = ShowWindow(TwoAddresses);
  EXPECT_EQ(form.JvSpinEdit1->Value(), 8080);
  EXPECT_EQ(form.ComboBox1->currentIndex(), 2);

  form.JvSpinEdit1->SetValue(2055);
  EXPECT_TRUE(form.close());
  EXPECT_TRUE(desktop_.errors.empty());
  EXPECT_EQ(ReadFileBytes(QString::fromStdString(per_user_)),
            "[local]\r\nport=2055\r\nbindip=2\r\n");
  EXPECT_EQ(ReadFileBytes(QString::fromStdString(installed_)), administrators);
  // The folder made on the way to the per-user file is open to its owner alone, mode 0700.
  EXPECT_EQ(std::filesystem::status(config_ + "/kestrane-ambrel").permissions(),
            std::filesystem::perms::owner_all);

  // The installed file still says 8080, so 2055 can come from the per-user file alone.
  TForm1& again = ShowWindow(TwoAddresses);
  EXPECT_EQ(again.JvSpinEdit1->Value(), 2055) << "the per-user file, once there, is read";
}

TEST_F(PerUserSettingsTest, APerUserFileThatCannotBeWrittenIsNamedAndTheWindowStays) {
  ASSERT_TRUE(QDir().rmdir(TempPath(QStringLiteral("installed"))));  // nothing to write beside
  ASSERT_TRUE(QDir().mkdir(QString::fromStdString(config_)));
  // A plain file takes the name of the folder that per_user_ needs, so that folder cannot be made.
  WriteFileBytes(QString::fromStdString(config_ + "/kestrane-ambrel"), "not a folder");
  TForm1& form = ShowWindow(TwoAddresses);
  EXPECT_FALSE(form.close());
  const ShownMessage unable = {"Kestrane Ambrel",
                               QString::fromStdString("Unable to write to " + per_user_ + ".")};
  EXPECT_EQ(desktop_.errors, std::vector<ShownMessage>{unable});
  EXPECT_TRUE(form.isVisible());
  // Put back for TearDown, which sets permissions on this folder.
  ASSERT_TRUE(QDir().mkdir(TempPath(QStringLiteral("installed"))));
}

TEST_F(WindowSettingsTest, ClosingDuringACaptureReleasesThePortAndWritesTheSettings) {
  TForm1& form = ShowWindow(TwoAddresses);
  form.JvSpinEdit1->SetValue(0);
  form.Button1->click();
  ASSERT_NE(form.UDPServer, nullptr);
  const std::uint16_t port = form.UDPServer->BoundPort();

  EXPECT_TRUE(form.close());
  EXPECT_FALSE(form.isVisible());
  EXPECT_EQ(form.UDPServer, nullptr);
  EXPECT_TRUE(PortIsFree(port));
  // The saved port is the 0 in the box, not the number the system picked for the capture.
  EXPECT_EQ(ReadFileBytes(SettingsPath()), "[local]\r\nport=0\r\nbindip=0\r\n");
}

}  // namespace
