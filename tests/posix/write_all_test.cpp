#include "posix/write_all.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <system_error>

namespace {

using TempFile = std::unique_ptr<std::FILE, decltype(&std::fclose)>;

TempFile NewTempFile() {
  return {std::tmpfile(), &std::fclose};
}

std::string ContentsOf(int fd, std::size_t size) {
  std::string contents(size + 1, '\0');  // one more, to see that nothing follows
  const ssize_t count = ::pread(fd, contents.data(), contents.size(), 0);
  contents.resize(count < 0 ? 0 : static_cast<std::size_t>(count));
  return contents;
}

TEST(WriteAll, WritesEveryByteInOrder) {
  const TempFile file = NewTempFile();
  ASSERT_NE(file, nullptr);
  const int fd = ::fileno(file.get());
  std::string bytes(3 << 20, '\0');  // larger than one write is sure to take
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    bytes[i] = static_cast<char>(i * 7 + i / 251);
  }

  posix::WriteAll(fd, bytes);
  posix::WriteAll(fd, "");
  EXPECT_EQ(ContentsOf(fd, bytes.size()), bytes);
}

// A file size limit makes the first write short and the next one fail with EFBIG, as a disk
// filling up part-way would. Run in a child process, so that this test process keeps its limit.
[[noreturn]] void WriteBeyondAFileSizeLimit(int fd, const std::string& bytes, rlim_t limit) {
  std::signal(SIGXFSZ, SIG_IGN);  // report EFBIG instead of ending the process
  const rlimit file_size{limit, limit};
  ::setrlimit(RLIMIT_FSIZE, &file_size);
  try {
    posix::WriteAll(fd, bytes);
  } catch (const std::system_error& error) {
    std::_Exit(error.code() == std::errc::file_too_large ? 0 : 2);
  }
  std::_Exit(1);
}

TEST(WriteAll, GoesOnAfterAShortWriteAndReportsTheRefusalThatFollows) {
  const TempFile file = NewTempFile();
  ASSERT_NE(file, nullptr);
  const int fd = ::fileno(file.get());
  constexpr rlim_t kLimit = 1000;
  const std::string bytes(3 * kLimit, 'x');

  EXPECT_EXIT(WriteBeyondAFileSizeLimit(fd, bytes, kLimit), testing::ExitedWithCode(0), "");
  EXPECT_EQ(ContentsOf(fd, bytes.size()), bytes.substr(0, kLimit));
}

}  // namespace
