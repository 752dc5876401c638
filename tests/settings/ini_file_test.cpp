/*
 * Tests TIniFile against real files: what a read gives when the file is absent or unusable, and
 * what a write leaves on disk when it succeeds or fails. Reads fall back to the caller's default,
 * whereas failed writes must throw EIniFileException with a fixed message, which ExpectWriteFails
 * checks. Most write tests then compare the bytes and the folder listing, so a lost setting or a
 * leftover temp file shows.
 */
#include "settings/ini_file.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace settings {
namespace {

namespace fs = std::filesystem;
using test_support::ReadBytes;
using test_support::TempDir;
using test_support::WriteBytes;

using Names = std::vector<std::string>;

// Follows symlinks, as stat does. The mask drops the file type bits, so the result compares
// directly with a mode given to chmod.
mode_t PermissionBits(const std::string& path) {
  struct stat status {};
  EXPECT_EQ(::stat(path.c_str(), &status), 0) << path;
  return status.st_mode & 07777;
}

// Expects the write to fail with the message the user sees, naming the full path.
void ExpectWriteFails(const std::string& path) {
  // Constructed outside the try block, so that an exception from the constructor fails the test
  // instead of passing for a failed write.
  TIniFile ini(path);
  try {
    ini.WriteInteger("local", "port", 8080);
    ADD_FAILURE() << "no exception for " << path;
  } catch (const EIniFileException& error) {
    EXPECT_STREQ(error.what(), ("Unable to write to " + path).c_str());
  }
}

TEST(TIniFile, ReadingNeverCreatesAnything) {
  TempDir dir;
  const std::string path = dir.File("quorvex.ini");
  EXPECT_EQ(TIniFile(path).ReadInteger("local", "port", 2048), 2048);
  EXPECT_EQ(TIniFile(dir.File("missing/quorvex.ini")).ReadInteger("local", "port", 7), 7);
  EXPECT_EQ(dir.Names(), Names{});
}

TEST(TIniFile, WhatCannotBeReadReadsAsTheDefault) {
  TempDir dir;
  fs::create_directory(dir.File("a directory"));
  ASSERT_EQ(::mkfifo(dir.File("a fifo").c_str(), 0600), 0);  // must not hang the reader
  WriteBytes(dir.File("a file"), "[local]\nport=1\n");
  // The last name uses a regular file as if it were a folder, so the path cannot be resolved at
  // all.
  for (const char* name : {"a directory", "a fifo", "a file/quorvex.ini"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(TIniFile(dir.File(name)).ReadInteger("local", "port", 2048), 2048);
  }
}

TEST(TIniFile, BlanksAroundTheValueAreRemoved) {
  TempDir dir;
  const std::string path = dir.File("quorvex.ini");
  WriteBytes(path, "[local]\r\nport = \t 0x1F90 \t\r\n");
  EXPECT_EQ(TIniFile(path).ReadInteger("local", "port", 2048), 8080);
}

TEST(TIniFile, FailedWritesNameThePathAndLeaveNothingBehind) {
  TempDir dir;
  fs::create_directory(dir.File("quorvex.ini"));
  WriteBytes(dir.File("quorvex.ini/inside"), "kept");
  WriteBytes(dir.File("plain file"), "kept");
  ASSERT_EQ(::mkfifo(dir.File("a fifo").c_str(), 0600), 0);
  // Taken after the setup and compared after all four failures, so that one stray file from any of
  // them shows up.
  const Names before = dir.Names();

  ExpectWriteFails(dir.File("quorvex.ini"));             // a directory stands at the path
  ExpectWriteFails(dir.File("missing/quorvex.ini"));     // the parent is missing
  ExpectWriteFails(dir.File("plain file/quorvex.ini"));  // the parent is a regular file
  ExpectWriteFails(dir.File("a fifo"));                  // what stands there is no settings file

  EXPECT_EQ(dir.Names(), before);
  EXPECT_TRUE(fs::is_directory(dir.File("quorvex.ini")));
  EXPECT_EQ(ReadBytes(dir.File("quorvex.ini/inside")), "kept");
  EXPECT_EQ(ReadBytes(dir.File("plain file")), "kept");
  EXPECT_TRUE(fs::is_fifo(dir.File("a fifo")));
}

// Lowers the file size limit while it lives, so that a write fails midway, for root as well.
class FileSizeLimit {
 public:
  // The signal is ignored before the limit drops. By default SIGXFSZ ends the process; ignored, it
  // lets the write return EFBIG.
  explicit FileSizeLimit(rlim_t bytes) : old_handler_(std::signal(SIGXFSZ, SIG_IGN)) {
    EXPECT_EQ(::getrlimit(RLIMIT_FSIZE, &saved_), 0);
    rlimit lowered = saved_;
    // Only the soft limit changes. A process without privileges could not raise a lowered hard
    // limit again, and the destructor would fail to restore it.
    lowered.rlim_cur = bytes;
    EXPECT_EQ(::setrlimit(RLIMIT_FSIZE, &lowered), 0);
  }
  // A copy would restore the limit and the handler a second time.
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;
  // Undone in reverse order, so the default handler is never in force while the limit is still
  // low.
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, old_handler_);
  }

 private:
  void (*old_handler_)(int);
  rlimit saved_{};
};

TEST(TIniFile, AWriteThatFailsMidwayKeepsTheOldFileWhole) {
  TempDir dir;
  const std::string path = dir.File("quorvex.ini");
  const std::string old_bytes = "[local]\r\nport=1\r\nbindip=2\r\n";
  WriteBytes(path, old_bytes);
  {
    // The old text has 27 bytes, so the limit is 29. With port=8080 the text would have 30 bytes
    // and fail; with port=9 it stays at 27 and fits.
    const FileSizeLimit limit(old_bytes.size() + 2);
    ExpectWriteFails(path);  // port=8080 would need three bytes more than the limit allows
    TIniFile(path).WriteInteger("local", "port", 9);  // the limit, nothing else, failed the first
  }
  EXPECT_EQ(ReadBytes(path), "[local]\r\nport=9\r\nbindip=2\r\n");
  EXPECT_EQ(dir.Names(), Names{"quorvex.ini"});
}

TEST(TIniFile, ARefusedWriteKeepsTheOldContents) {
  if (::geteuid() == 0) {
    GTEST_SKIP() << "root may write any file";
  }
  TempDir dir;
  const std::string path = dir.File("quorvex.ini");
  WriteBytes(path, "[local]\nport=1\n");
  // The folder stays writable, so a rename over the file would succeed. The refusal has to come
  // from the file's own mode.
  fs::permissions(path, fs::perms::owner_read);
  ExpectWriteFails(path);
  EXPECT_EQ(ReadBytes(path), "[local]\nport=1\n");
  EXPECT_EQ(dir.Names(), Names{"quorvex.ini"});
}

TEST(TIniFile, AWriteKeepsThePermissionBitsAndLeavesNoTempFile) {
  TempDir dir;
  const std::string path = dir.File("quorvex.ini");
  WriteBytes(path, "[local]\nport=1\n");
  // 0640 and 0604 each grant a bit that a file made with mode 0600 lacks, so a replacement that
  // did not copy the mode would be noticed.
  for (mode_t mode : {0640, 0604, 0600}) {
    ASSERT_EQ(::chmod(path.c_str(), mode), 0);
    TIniFile(path).WriteInteger("local", "port", 2);
    EXPECT_EQ(PermissionBits(path), mode);
  }
  EXPECT_EQ(ReadBytes(path), "[local]\nport=2\n");
  EXPECT_EQ(dir.Names(), Names{"quorvex.ini"});
}

TEST(TIniFile, AWriteGoesThroughASymlinkToItsTarget) {
  TempDir dir;
  fs::create_directory(dir.File("real"));
  WriteBytes(dir.File("real/settings.ini"), "[local]\nport=1\n");
  // Relative targets resolve against the folder that holds the link, not the current directory.
  // The second target does not exist yet, but its folder does, so the write can create it.
  fs::create_symlink("real/settings.ini", dir.File("quorvex.ini"));
  fs::create_symlink("real/new.ini", dir.File("dangling.ini"));

  TIniFile(dir.File("quorvex.ini")).WriteInteger("local", "port", 2);
  TIniFile(dir.File("dangling.ini")).WriteInteger("local", "port", 3);

  EXPECT_TRUE(fs::is_symlink(dir.File("quorvex.ini")));
  EXPECT_TRUE(fs::is_symlink(dir.File("dangling.ini")));
  EXPECT_EQ(ReadBytes(dir.File("real/settings.ini")), "[local]\nport=2\n");
  // A file made from nothing gets "\r\n" line ends, whereas the existing one above keeps its "\n".
  EXPECT_EQ(ReadBytes(dir.File("real/new.ini")), "[local]\r\nport=3\r\n");
}

TEST(TIniFile, ASymlinkLoopIsAFailedWrite) {
  TempDir dir;
  // The link names itself, so resolving it never reaches a file.
  fs::create_symlink("quorvex.ini", dir.File("quorvex.ini"));
  ExpectWriteFails(dir.File("quorvex.ini"));
  EXPECT_EQ(TIniFile(dir.File("quorvex.ini")).ReadInteger("local", "port", 2048), 2048);
}

}  // namespace
}  // namespace settings
