/*
 * Checks that a settings file can be rewritten without being replaced, first by calling
 * WriteFileInPlace, then through TIniFile in a folder that accepts no new entries. A second hard
 * link to the file is the witness: it shows the new bytes only if the same inode was written. The
 * fixture takes write permission from the folder last and gives it back before the temp folder is
 * removed.
 */
#include "settings/in_place_write.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

#include "settings/ini_file.h"
#include "settings/store_file.h"
#include "tests/support/temp_dir.h"

namespace settings {
namespace {

namespace fs = std::filesystem;
using test_support::ReadBytes;
using test_support::TempDir;
using test_support::WriteBytes;
using Names = std::vector<std::string>;

TEST(WriteFileInPlace, ReplacesTheBytesOfTheSameFile) {
  TempDir dir;
  const std::string path = dir.File("quorvex.ini");
  WriteBytes(path, "[local]\nport=1\nand a long tail that must not survive\n");
  ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
  fs::create_hard_link(path, dir.File("second name"));

  // The new text is shorter than the old, so a write that did not truncate would leave part of the
  // tail behind.
  WriteFileInPlace(path, "[local]\nport=2\n");
  EXPECT_EQ(ReadBytes(dir.File("second name")), "[local]\nport=2\n") << "the same file";
  EXPECT_TRUE(fs::equivalent(path, dir.File("second name")));
  EXPECT_EQ(fs::status(path).permissions(), fs::perms(0640));
  EXPECT_EQ(dir.Names(), (Names{"quorvex.ini", "second name"}));
}

TEST(WriteFileInPlace, CreatesNothingAndTouchesOnlyRegularFiles) {
  TempDir dir;
  fs::create_directory(dir.File("a directory"));
  ASSERT_EQ(::mkfifo(dir.File("a fifo").c_str(), 0600), 0);  // no reader: must not hang
  for (const char* name : {"missing", "a directory", "a fifo"}) {
    SCOPED_TRACE(name);
    EXPECT_THROW(WriteFileInPlace(dir.File(name), "x"), std::system_error);
  }
  EXPECT_EQ(dir.Names(), (Names{"a directory", "a fifo"}));
  EXPECT_TRUE(fs::is_empty(dir.File("a directory")));
}

// A settings file that its user may write, in a folder that only an administrator may.
class ReadOnlyFolderTest : public testing::Test {
 protected:
  // The file and its link must be made before the folder loses write permission, as both need a
  // new entry in it.
  void SetUp() override {
    if (::geteuid() == 0) {
      GTEST_SKIP() << "root may write any folder; the nonroot run covers this";
    }
    fs::create_directory(folder_);
    WriteBytes(path_, "; kept\n[local]\nport=1\n");
    ASSERT_EQ(::chmod(path_.c_str(), 0604), 0);
    fs::create_hard_link(path_, dir_.File("second name"));  // tells a replaced file from the same
    // Read permission lets the test list the folder and execute permission lets it reach the file;
    // without write permission no temp file can be made or renamed there.
    fs::permissions(folder_, fs::perms::owner_read | fs::perms::owner_exec);
  }
  void TearDown() override {
    // TearDown also runs after a skipped SetUp, when the folder was never made.
    if (fs::exists(folder_)) {
      fs::permissions(folder_, fs::perms::owner_all);  // so that TempDir can empty it
    }
  }

  // Declared first, because the initializers of the two paths below use it.
  TempDir dir_;
  const std::string folder_ = dir_.File("installed");
  const std::string path_ = folder_ + "/quorvex.ini";
};

TEST_F(ReadOnlyFolderTest, AWritableFileIsWrittenInPlace) {
  TIniFile(path_).WriteInteger("local", "port", 8080);
  TIniFile(path_).WriteInteger("local", "bindip", 2);
  // The port line keeps its "\n", while the added bindip line ends in "\r\n".
  EXPECT_EQ(ReadBytes(path_), "; kept\n[local]\nport=8080\nbindip=2\r\n");
  EXPECT_TRUE(fs::equivalent(path_, dir_.File("second name")));
  EXPECT_EQ(fs::status(path_).permissions(), fs::perms(0604));
  EXPECT_EQ(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()), 1)
      << "no temp file left in the folder";
}

TEST_F(ReadOnlyFolderTest, AReadOnlyFileOrAMissingOneIsAFailedWrite) {
  // Now neither way is open: the file refuses writing and the folder refuses a replacement.
  ASSERT_EQ(::chmod(path_.c_str(), 0444), 0);
  EXPECT_THROW(TIniFile(path_).WriteInteger("local", "port", 8080), EIniFileException);
  EXPECT_EQ(ReadBytes(path_), "; kept\n[local]\nport=1\n");

  const std::string missing = folder_ + "/other.ini";
  EXPECT_THROW(StoreFileContents(missing, "x"), std::system_error);
  EXPECT_FALSE(fs::exists(missing));
}

}  // namespace
}  // namespace settings
