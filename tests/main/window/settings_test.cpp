#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QPushButton>

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "loopback.h"
#include "main/spin_edit.h"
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
  EXPECT_EQ(ReadFileBytes(SettingsPath()), "[local]\r\nport=2048\r\nbindip=0\r\n");
  EXPECT_TRUE(desktop_.errors.empty());
}

TEST_F(WindowSettingsTest, StoredPortAndAddressAreShownAndWrittenBack) {
  WriteFileBytes(SettingsPath(), "[local]\r\nport=8080\r\nbindip=2\r\n");
  TForm1& form = ShowWindow(TwoAddresses);
  EXPECT_EQ(form.JvSpinEdit1->Value(), 8080);
  EXPECT_EQ(form.ComboBox1->currentIndex(), 2);
  EXPECT_EQ(form.ComboBox1->currentText(), QStringLiteral("192.168.1.20"));

  form.JvSpinEdit1->SetValue(2055);
  form.ComboBox1->setCurrentIndex(1);
  EXPECT_TRUE(form.close());
  EXPECT_EQ(ReadFileBytes(SettingsPath()), "[local]\r\nport=2055\r\nbindip=1\r\n");
}

TEST_F(WindowSettingsTest, TheFileIsReadOnlyWhenTheWindowIsFirstShown) {
  TForm1& form = ShowWindow(TwoAddresses);
  WriteFileBytes(SettingsPath(), "[local]\r\nport=8080\r\nbindip=2\r\n");
  form.hide();
  form.show();
  EXPECT_EQ(form.JvSpinEdit1->Value(), 2048);
  EXPECT_EQ(form.ComboBox1->currentIndex(), 0);
}

TEST_F(WindowSettingsTest, AnIndexBeyondTheListSelectsNothingAndStartListensOnAll) {
  WriteFileBytes(SettingsPath(), "[local]\r\nport=0\r\nbindip=5\r\n");
  TForm1& form = ShowWindow(TwoAddresses);
  EXPECT_EQ(form.ComboBox1->currentIndex(), -1);
  EXPECT_TRUE(form.ComboBox1->currentText().isEmpty());

  form.Button1->click();
  ASSERT_NE(form.UDPServer, nullptr);
  EXPECT_EQ(BoundUdpAddress(form.UDPServer->BoundPort()), "0.0.0.0");
  EXPECT_TRUE(form.close());
  EXPECT_EQ(ReadFileBytes(SettingsPath()), "[local]\r\nport=0\r\nbindip=-1\r\n");
}

TEST_F(WindowSettingsTest, PortsOutsideTheUdpRangeAreShownUnchanged) {
  for (const int port : {70000, -1}) {
    WriteFileBytes(SettingsPath(), "[local]\r\nport=" + std::to_string(port) + "\r\n");
    TForm1& form = ShowWindow(TwoAddresses);
    EXPECT_EQ(form.JvSpinEdit1->Value(), port);
    EXPECT_EQ(form.ComboBox1->currentIndex(), 0) << "a missing bindip reads as 0";
  }
}

TEST_F(WindowSettingsTest, AnEmptiedPortBoxIsWrittenAsZero) {
  TForm1& form = ShowWindow(TwoAddresses);
  form.JvSpinEdit1->clear();
  EXPECT_TRUE(form.close());
  EXPECT_EQ(ReadFileBytes(SettingsPath()), "[local]\r\nport=0\r\nbindip=0\r\n");
}

TEST_F(WindowSettingsTest, AnUnwritableFileKeepsTheWindowOpenAndStoppedUntilItCanBeWritten) {
  ASSERT_TRUE(QDir().mkdir(SettingsPath()));  // a folder where the file should be
  TForm1& form = ShowWindow(TwoAddresses);
  form.JvSpinEdit1->SetValue(0);
  form.Button1->click();
  ASSERT_NE(form.UDPServer, nullptr);
  const std::uint16_t port = form.UDPServer->BoundPort();

  const ShownMessage unable = {"Kestrane Ambrel", "Unable to write to " + SettingsPath() + "."};
  EXPECT_FALSE(form.close());
  EXPECT_EQ(desktop_.errors, std::vector<ShownMessage>{unable});
  EXPECT_TRUE(form.isVisible());
  EXPECT_EQ(form.Button1->text(), QStringLiteral("Start"));
  EXPECT_TRUE(form.ComboBox1->isEnabled());
  EXPECT_EQ(form.UDPServer, nullptr);
  EXPECT_TRUE(PortIsFree(port)) << "the capture was stopped before the settings were written";

  EXPECT_FALSE(form.close());
  EXPECT_EQ(desktop_.errors, (std::vector<ShownMessage>{unable, unable})) << "each close retries";

  ASSERT_TRUE(QDir().rmdir(SettingsPath()));
  EXPECT_TRUE(form.close());
  EXPECT_FALSE(form.isVisible());
  EXPECT_EQ(ReadFileBytes(SettingsPath()), "[local]\r\nport=0\r\nbindip=0\r\n");
}

TEST_F(WindowSettingsTest, ASettingsPathThatCannotBeMadeIsReportedAndTheWindowStays) {
  const std::filesystem::filesystem_error unreadable(
      "read_symlink", "/proc/self/exe", std::make_error_code(std::errc::no_such_file_or_directory));
  make_settings_path_ = [unreadable]() -> std::string { throw unreadable; };
  TForm1& form = ShowWindow(TwoAddresses);
  const ShownMessage failed = {"Kestrane Ambrel", QString::fromUtf8(unreadable.what()) + "."};
  EXPECT_TRUE(form.isVisible());
  EXPECT_EQ(desktop_.errors, std::vector<ShownMessage>{failed}) << "reported when shown";

  EXPECT_FALSE(form.close());
  EXPECT_EQ(desktop_.errors, (std::vector<ShownMessage>{failed, failed}));
  EXPECT_TRUE(form.isVisible());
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
  EXPECT_EQ(ReadFileBytes(SettingsPath()), "[local]\r\nport=0\r\nbindip=0\r\n");
}

}  // namespace
