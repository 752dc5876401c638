#include "settings/settings_file.h"

#include <gtest/gtest.h>
#include <sys/inotify.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "folder_events.h"
#include "settings/ini_file.h"
#include "settings/mem_ini_file.h"
#include "tests/support/temp_dir.h"

namespace settings {
namespace {

namespace fs = std::filesystem;
using settings_test::FolderEvents;
using test_support::ReadBytes;
using test_support::TempDir;
using test_support::WriteBytes;

void ExpectChoices(const StoredChoices& actual, std::int32_t port, std::int32_t bind_index) {
  EXPECT_EQ(actual.port, port);
  EXPECT_EQ(actual.bind_index, bind_index);
}

class StoredChoicesTest : public testing::Test {
 protected:
  TempDir dir_;
  const std::string path_ = dir_.File(kSettingsFileName);
};

TEST_F(StoredChoicesTest, NoFileGivesTheDefaultsAndTheFirstCloseWritesThreeLines) {
  ExpectChoices(ReadStoredChoices(path_), 2048, 0);
  EXPECT_FALSE(std::filesystem::exists(path_));

  WriteStoredChoices(path_, StoredChoices{});
  EXPECT_EQ(ReadBytes(path_), "[local]\r\nport=2048\r\nbindip=0\r\n");
}

TEST_F(StoredChoicesTest, WrittenChoicesReadBack) {
  WriteStoredChoices(path_, {.port = 8080, .bind_index = 2});
  ExpectChoices(ReadStoredChoices(path_), 8080, 2);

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

TEST_F(StoredChoicesTest, EachOfReadingAndWritingTakesOneLookAtTheFile) {
  WriteBytes(path_, "[local]\r\nport=8080\r\nbindip=2\r\n");
  FolderEvents events(dir_.Path());
  ExpectChoices(ReadStoredChoices(path_), 8080, 2);
  EXPECT_EQ(events.Count(IN_OPEN, kSettingsFileName), 1) << "both keys from one read";

  WriteStoredChoices(path_, {.port = 9995, .bind_index = 1});
  EXPECT_EQ(events.Count(IN_OPEN, kSettingsFileName), 2) << "one read before the write";
  EXPECT_EQ(events.Count(IN_MOVED_TO, kSettingsFileName), 1) << "both keys in one replacement";
  EXPECT_EQ(ReadBytes(path_), "[local]\r\nport=9995\r\nbindip=1\r\n");
}

struct SizedFile {
  const char* name;
  std::uintmax_t size;
  bool ours;  // read and written as a settings file
};

// The keys come first and zeros fill the rest, so only the size can make a difference. The
// largest file is sparse: it takes no disk space, but a reader that takes it whole would hold
// four gigabytes.
TEST_F(StoredChoicesTest, AFileOverOneMebibyteGivesTheDefaultsAndIsNeverWritten) {
  const std::string keys = "[local]\r\nport=8080\r\nbindip=2\r\n";
  const SizedFile cases[] = {
      {"exactly the limit", kMaxIniFileBytes, true},
      {"one byte over", kMaxIniFileBytes + 1, false},
      {"four gigabytes", std::uintmax_t{1} << 32, false},
  };
  for (const SizedFile& c : cases) {
    SCOPED_TRACE(c.name);
    WriteBytes(path_, keys);
    fs::resize_file(path_, c.size);
    if (c.ours) {
      ExpectChoices(ReadStoredChoices(path_), 8080, 2);
      WriteStoredChoices(path_, {.port = 9995, .bind_index = 1});
      ExpectChoices(ReadStoredChoices(path_), 9995, 1);
      continue;
    }
    ExpectChoices(ReadStoredChoices(path_), kDefaultPort, kDefaultBindIndex);
    EXPECT_THROW(WriteStoredChoices(path_, {.port = 9995, .bind_index = 1}), EIniFileException);
    EXPECT_EQ(fs::file_size(path_), c.size);
    EXPECT_EQ(dir_.Names(), std::vector<std::string>{kSettingsFileName});
  }
}

TEST(StoredChoicesAtAPlace, ReadFromOneFileAndWrittenToTheOtherInAPrivateFolder) {
  TempDir dir;
  fs::create_directory(dir.File("home"));
  fs::permissions(dir.File("home"), fs::perms(0755));
  WriteBytes(dir.File("installed.ini"), "[local]\r\nport=8080\r\nbindip=2\r\n");
  const SettingsPlace place{.read_path = dir.File("installed.ini"),
                            .write_path = dir.File("home/.config/kestrane-ambrel/quorvex.ini"),
                            .private_folder = dir.File("home/.config/kestrane-ambrel")};
  ExpectChoices(ReadStoredChoices(place), 8080, 2);

  WriteStoredChoices(place, {.port = 2055, .bind_index = 1});
  EXPECT_EQ(ReadBytes(place.write_path), "[local]\r\nport=2055\r\nbindip=1\r\n");
  EXPECT_EQ(ReadBytes(place.read_path), "[local]\r\nport=8080\r\nbindip=2\r\n");
  EXPECT_EQ(fs::status(dir.File("home/.config")).permissions(), fs::perms::owner_all);
  EXPECT_EQ(fs::status(place.private_folder).permissions(), fs::perms::owner_all);
  EXPECT_EQ(fs::status(dir.File("home")).permissions(), fs::perms(0755)) << "left as it was";
}

TEST(StoredChoicesAtAPlace, APrivateFolderThatCannotBeMadeIsAFailedWriteOfTheFile) {
  TempDir dir;
  WriteBytes(dir.File("kestrane-ambrel"), "a file where the folder should be");
  const SettingsPlace place{.read_path = dir.File("kestrane-ambrel/quorvex.ini"),
                            .write_path = dir.File("kestrane-ambrel/quorvex.ini"),
                            .private_folder = dir.File("kestrane-ambrel")};
  try {
    WriteStoredChoices(place, StoredChoices{});
    ADD_FAILURE() << "no exception";
  } catch (const EIniFileException& error) {
    EXPECT_EQ(std::string(error.what()), "Unable to write to " + place.write_path);
  }
  EXPECT_EQ(ReadBytes(dir.File("kestrane-ambrel")), "a file where the folder should be");
}

// The directory this test binary lies in, as the build placed it.
const std::filesystem::path kTestBinaryDir = KA_TEST_BINARY_DIR;

TEST(ExecutableDirectory, IsTheTestBinarysDirectoryWhateverTheCurrentDirectory) {
  const std::filesystem::path started_in = std::filesystem::current_path();
  TempDir elsewhere;
  std::filesystem::current_path(elsewhere.Path());
  const std::string directory = ExecutableDirectory();
  const std::string settings_path = SettingsFilePath();
  std::filesystem::current_path(started_in);

  ASSERT_TRUE(directory.ends_with('/')) << directory;
  EXPECT_TRUE(std::filesystem::equivalent(directory, kTestBinaryDir)) << directory;
  EXPECT_EQ(settings_path, directory + "quorvex.ini");
}

}  // namespace
}  // namespace settings
