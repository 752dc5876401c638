/*
 * Tests how the port and the bind index are stored and read back, and where the settings file
 * lies. Reading turns a missing file or a value that does not convert into the defaults, 2048 and
 * 0. Writing touches only the two values, and the tests compare whole files to prove it. The last
 * test covers the path itself, which must follow the executable and not the current directory.
 */
#include "settings/settings_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "settings/ini_file.h"
#include "tests/support/temp_dir.h"

namespace settings {
namespace {

using test_support::ReadBytes;
using test_support::TempDir;
using test_support::WriteBytes;

void ExpectChoices(const StoredChoices& actual, std::int32_t port, std::int32_t bind_index) {
  EXPECT_EQ(actual.port, port);
  EXPECT_EQ(actual.bind_index, bind_index);
}

class StoredChoicesTest : public testing::Test {
 protected:
  // Declared before path_, whose initializer uses it. Each test gets its own fixture object, so it
  // starts with an empty folder.
  TempDir dir_;
  const std::string path_ = dir_.File(kSettingsFileName);
};

TEST_F(StoredChoicesTest, NoFileGivesTheDefaultsAndTheFirstCloseWritesThreeLines) {
  ExpectChoices(ReadStoredChoices(path_), 2048, 0);
  // Checked before the write, so that a file made by the read cannot hide.
  EXPECT_FALSE(std::filesystem::exists(path_));

  WriteStoredChoices(path_, StoredChoices{});
  EXPECT_EQ(ReadBytes(path_), "[local]\r\nport=2048\r\nbindip=0\r\n");
}

TEST_F(StoredChoicesTest, WrittenChoicesReadBack) {
  WriteStoredChoices(path_, {.port = 8080, .bind_index = 2});
  ExpectChoices(ReadStoredChoices(path_), 8080, 2);

  // 70000 is above the highest port number, 65535, and still comes back unchanged: storing and
  // reading apply no port range. The second write also replaces the values in place instead of
  // adding lines.
  WriteStoredChoices(path_, {.port = 70000, .bind_index = -1});
  EXPECT_EQ(ReadBytes(path_), "[local]\r\nport=70000\r\nbindip=-1\r\n");
  ExpectChoices(ReadStoredChoices(path_), 70000, -1);
}

TEST_F(StoredChoicesTest, ValuesThatDoNotConvertGiveTheDefaults) {
  WriteBytes(path_, "[local]\r\nport=80a\r\nbindip=\r\n");
  ExpectChoices(ReadStoredChoices(path_), 2048, 0);
  WriteBytes(path_, "[local]\r\nport=abc\r\nbindip=x\r\n");
  ExpectChoices(ReadStoredChoices(path_), 2048, 0);
}

TEST_F(StoredChoicesTest, CapitalNamesAreFoundAndReplacedInPlace) {
  // $1F90 is 1*4096 + 15*256 + 9*16 = 8080. The write below puts a decimal number in its place but
  // keeps the key's spelling and the blanks around the value.
  WriteBytes(path_, "[LOCAL]\r\nPORT = $1F90 \r\nBindIP=3\r\n");
  ExpectChoices(ReadStoredChoices(path_), 8080, 3);

  WriteStoredChoices(path_, {.port = 9995, .bind_index = 1});
  EXPECT_EQ(ReadBytes(path_), "[LOCAL]\r\nPORT = 9995 \r\nBindIP=1\r\n");
}

TEST_F(StoredChoicesTest, EverythingElseInTheFileSurvivesByteForByte) {
  WriteBytes(path_,
             "; written by hand\n"
             "[exporters]\n"
             "router1=192.0.2.1\n"
             "\n"
             "[local]\r\n"
             "; the collector port\r\n"
             "port=2055\r\n"
             "\r\n"
             "[zz]\n"
             "last=1");
  // The port is replaced where it stands. The missing bindip goes right after it, above the blank
  // line, and the last line stays unterminated.
  WriteStoredChoices(path_, {.port = 9996, .bind_index = 1});
  EXPECT_EQ(ReadBytes(path_),
            "; written by hand\n"
            "[exporters]\n"
            "router1=192.0.2.1\n"
            "\n"
            "[local]\r\n"
            "; the collector port\r\n"
            "port=9996\r\n"
            "bindip=1\r\n"
            "\r\n"
            "[zz]\n"
            "last=1");
}

TEST_F(StoredChoicesTest, AMissingSectionIsAddedAtTheEnd) {
  WriteBytes(path_, "[other]\nkey=v");
  WriteStoredChoices(path_, {.port = 8080, .bind_index = 2});
  EXPECT_EQ(ReadBytes(path_), "[other]\nkey=v\r\n[local]\r\nport=8080\r\nbindip=2\r\n");
}

TEST_F(StoredChoicesTest, AnUnwritablePathFailsWithTheUsersMessage) {
  // A directory at the path makes the write fail, while a read still gives the defaults.
  std::filesystem::create_directory(path_);
  try {
    WriteStoredChoices(path_, {.port = 8080, .bind_index = 2});
    ADD_FAILURE() << "no exception";
  } catch (const EIniFileException& error) {
    EXPECT_EQ(std::string(error.what()), "Unable to write to " + path_);
  }
  EXPECT_TRUE(std::filesystem::is_empty(path_));
  ExpectChoices(ReadStoredChoices(path_), 2048, 0);
}

// The directory this test binary lies in, as the build placed it.
const std::filesystem::path kTestBinaryDir = KA_TEST_BINARY_DIR;

TEST(ExecutableDirectory, IsTheTestBinarysDirectoryWhateverTheCurrentDirectory) {
  const std::filesystem::path started_in = std::filesystem::current_path();
  TempDir elsewhere;
  std::filesystem::current_path(elsewhere.Path());
  // Both results are taken and the old directory is restored before the first assertion, because a
  // failed ASSERT returns at once. The process must also have left the temp folder before that is
  // removed.
  const std::string directory = ExecutableDirectory();
  const std::string settings_path = SettingsFilePath();
  std::filesystem::current_path(started_in);

  ASSERT_TRUE(directory.ends_with('/')) << directory;
  // Compares the directories themselves, so another spelling of the same path, such as one through
  // a symlink, still matches.
  EXPECT_TRUE(std::filesystem::equivalent(directory, kTestBinaryDir)) << directory;
  EXPECT_EQ(settings_path, directory + "quorvex.ini");
}

}  // namespace
}  // namespace settings
