/*
 * Writes logs through WriteLogFile into real files and compares what is on disk, or the text of
 * the exception, with what is expected. Each fixture test works in a temporary folder of its own,
 * which is removed afterwards. ReadBytes and WriteBytes go round the code under test with binary
 * streams, and FailureOf turns an exception into a string, so that success and failure are both
 * checked by comparison. Two kinds of message are told apart: one for a file that cannot be
 * created, with path and reason, and one for a write that fails later.
 */
#include "log/log_file_writer.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

namespace {

namespace fs = std::filesystem;

using namespace std::string_literals;

// A file that cannot be opened also reads as an empty string, so a test expecting no bytes needs a
// second check that the file exists.
std::string ReadBytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteBytes(const fs::path& file, const std::string& bytes) {
  std::ofstream(file, std::ios::binary) << bytes;
}

// The message WriteLogFile throws, or "" when it succeeds.
std::string FailureOf(const std::string& path, std::string_view bytes = "x") {
  // An exception that is not a std::runtime_error passes through and fails the calling test.
  try {
    WriteLogFile(path, bytes);
  } catch (const std::runtime_error& error) {
    return error.what();
  }
  return "";
}

class WriteLogFileTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "log-file-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in the string's own buffer, so folder_ can take the name only
    // after the call.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
  }
  void TearDown() override { fs::remove_all(folder_); }

  fs::path folder_;
};

// The s suffix keeps the literal's full length; as a plain C string the log would end at its NUL,
// before the final x and break.
TEST_F(WriteLogFileTest, WritesTheBytesExactly) {
  const fs::path file = folder_ / "log.txt";
  // A header and two report lines; an 8-bit character and a NUL must pass through unchanged.
  const std::string log =
      "time,version,count,peer\r\n"
      "14.06.2024 10:15:30,5,1,192.0.2.7\r\n"
      "14.06.2024 10:15:31,9,0,192.0.2.8 \xE4\0x\r\n"s;
  WriteLogFile(file.string(), log);
  EXPECT_EQ(ReadBytes(file), log);
}

TEST_F(WriteLogFileTest, ReplacesAnExistingFileWithoutAsking) {
  const fs::path file = folder_ / "log.txt";
  // Each log is shorter than the one before, so bytes left over from an earlier file would show.
  // For the empty one file_size does the real check: it throws if the file is missing.
  for (const std::string& log : {"a longer earlier log\r\n"s, "new\r\n"s, ""s}) {
    WriteLogFile(file.string(), log);
    EXPECT_EQ(ReadBytes(file), log);
    EXPECT_EQ(fs::file_size(file), log.size());
  }
}

TEST_F(WriteLogFileTest, EmptyLogCreatesAnEmptyFile) {
  const fs::path file = folder_ / "empty.txt";
  WriteLogFile(file.string(), "");
  ASSERT_TRUE(fs::is_regular_file(file));
  EXPECT_EQ(fs::file_size(file), 0u);
}

TEST_F(WriteLogFileTest, DirectoryAtThePathIsReportedAndLeftAlone) {
  const fs::path directory = folder_ / "log.txt";
  fs::create_directory(directory);
  // The entry inside shows that the directory was neither emptied nor replaced.
  WriteBytes(directory / "inside", "kept");

  EXPECT_EQ(FailureOf(directory.string()),
            "Cannot create file \"" + directory.string() + "\". Is a directory");
  EXPECT_TRUE(fs::is_directory(directory));
  EXPECT_EQ(ReadBytes(directory / "inside"), "kept");
}

TEST_F(WriteLogFileTest, PathThroughARegularFileIsReported) {
  const fs::path file = folder_ / "plain";
  WriteBytes(file, "kept");
  const fs::path below = file / "log.txt";

  EXPECT_EQ(FailureOf(below.string()),
            "Cannot create file \"" + below.string() + "\". Not a directory");
  EXPECT_EQ(ReadBytes(file), "kept");
}

TEST_F(WriteLogFileTest, MessageNamesTheFullPathOfARelativeName) {
  fs::create_directory(folder_ / "log.txt");
  const fs::path before = fs::current_path();
  fs::current_path(folder_);
  // FailureOf returns the message instead of throwing, so the working directory is put back before
  // anything is compared and before TearDown removes the folder.
  const std::string failure = FailureOf("log.txt");
  fs::current_path(before);

  EXPECT_EQ(failure,
            "Cannot create file \"" + (folder_ / "log.txt").string() + "\". Is a directory");
}

TEST_F(WriteLogFileTest, NameWithANulIsRefusedRatherThanShortened) {
  const fs::path file = folder_ / "log.txt";
  const std::string name = file.string() + "\0.bak"s;

  // A C-style open would stop at the NUL and create log.txt, hence the second check. rfind with
  // position 0 tests for a prefix.
  EXPECT_EQ(FailureOf(name).rfind("Cannot create file \"", 0), 0u);
  EXPECT_FALSE(fs::exists(file));
}

TEST_F(WriteLogFileTest, FullDeviceIsAStreamWriteError) {
  if (!fs::exists("/dev/full")) {
    GTEST_SKIP() << "no /dev/full here";
  }
  // /dev/full can be opened, but writing to it fails for lack of space, so the write message is
  // expected and not the one about creating.
  EXPECT_EQ(FailureOf("/dev/full", "time,version,count,peer\r\n"), "Stream write error");
}

// A file size limit makes the first write short and the next one fail, as a disk filling up
// part-way would. Run in a child process, so that this test process keeps its own limit.
[[noreturn]] void WriteBeyondAFileSizeLimit(const fs::path& file, const std::string& log,
                                            rlim_t limit) {
  std::signal(SIGXFSZ, SIG_IGN);  // report EFBIG instead of ending the process
  const rlimit file_size{limit, limit};
  ::setrlimit(RLIMIT_FSIZE, &file_size);
  // The exit status is all that the parent learns from the child: 0 stands for the expected
  // message. _Exit skips exit handlers and static destructors, which belong to the parent's run.
  std::_Exit(FailureOf(file.string(), log) == "Stream write error" ? 0 : 1);
}

TEST_F(WriteLogFileTest, WriteFailingPartWayKeepsWhatWasWritten) {
  const fs::path file = folder_ / "log.txt";
  constexpr rlim_t kLimit = 1000;
  // 3000 bytes against a limit of 1000: the first 1000 reach the file, the rest is refused, and
  // the parent then reads those 1000 back.
  const std::string log(3 * kLimit, 'x');

  EXPECT_EXIT(WriteBeyondAFileSizeLimit(file, log, kLimit), testing::ExitedWithCode(0), "");
  EXPECT_EQ(ReadBytes(file), log.substr(0, kLimit));
}

}  // namespace
