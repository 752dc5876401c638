/*
 * Checks with real descriptors that UniqueFd closes what it owns once, whether through its
 * destructor, a move, Reset or Close, and that a failing Close throws.
 */
#include "posix/unique_fd.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>
#include <utility>

namespace {

// F_GETFD only reads flags and fails on a closed number. No descriptor may be opened between a
// close and this check, since the system could hand out the same number again.
bool IsOpen(int fd) {
  return ::fcntl(fd, F_GETFD) != -1;
}

int NewDescriptor() {
  return ::eventfd(0, EFD_CLOEXEC);
}

TEST(UniqueFd, ClosesWhatItOwnsExactlyOnceWhereverOwnershipMoves) {
  const int first = NewDescriptor();
  const int second = NewDescriptor();
  {
    posix::UniqueFd owner(first);
    posix::UniqueFd moved_to(std::move(owner));
    EXPECT_FALSE(owner.Valid());  // NOLINT(bugprone-use-after-move)
    EXPECT_EQ(moved_to.Get(), first);

    posix::UniqueFd other(second);
    other = std::move(moved_to);  // closes second, takes first
    EXPECT_FALSE(IsOpen(second));
    EXPECT_TRUE(IsOpen(first));

    // The second name makes the self-move less plain to the compiler, which may warn about a
    // direct one.
    posix::UniqueFd& same = other;
    other = std::move(same);  // a self-move keeps the descriptor
    EXPECT_TRUE(IsOpen(first));
  }
  // The moved-from owners hold nothing, so only the last one closes it at the end of the block.
  EXPECT_FALSE(IsOpen(first));
}

TEST(UniqueFd, ResetClosesTheOldDescriptorAndTakesTheNewOne) {
  const int first = NewDescriptor();
  const int second = NewDescriptor();
  posix::UniqueFd owner(first);

  owner.Reset(second);
  EXPECT_FALSE(IsOpen(first));
  EXPECT_EQ(owner.Get(), second);

  owner.Reset();
  EXPECT_FALSE(IsOpen(second));
  EXPECT_FALSE(owner.Valid());
}

TEST(UniqueFd, CloseClosesAndOwnsNothingAfter) {
  const int fd = NewDescriptor();
  posix::UniqueFd owner(fd);

  EXPECT_NO_THROW(owner.Close());
  EXPECT_FALSE(IsOpen(fd));
  EXPECT_FALSE(owner.Valid());
}

TEST(UniqueFd, FailingCloseIsReportedNamingTheCall) {
  posix::UniqueFd owner(NewDescriptor());
  ::close(owner.Get());  // behind the owner's back, so that its own close fails with EBADF

  try {
    owner.Close();
    ADD_FAILURE() << "a failing close(2) went unreported";
  } catch (const std::system_error& error) {
    EXPECT_EQ(error.code(), std::errc::bad_file_descriptor);
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(std::string(error.what()).rfind("close: ", 0), 0u) << error.what();
  }
  EXPECT_FALSE(owner.Valid());  // nothing left for the destructor to close a second time
}

}  // namespace
