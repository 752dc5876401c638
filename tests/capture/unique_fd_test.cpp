/*
 * Moves two real descriptors through move construction, move assignment and self-move, and asks
 * the kernel whether each is open while it is owned and closed once its owner has let go.
 */
#include "capture/unique_fd.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/eventfd.h>

#include <utility>

namespace {

bool IsOpen(int fd) {
  // F_GETFD changes nothing and fails for a number that names no open descriptor.
  return ::fcntl(fd, F_GETFD) != -1;
}

int NewDescriptor() {
  return ::eventfd(0, EFD_CLOEXEC);
}

TEST(UniqueFd, ClosesWhatItOwnsExactlyOnceWhereverOwnershipMoves) {
  const int first = NewDescriptor();
  const int second = NewDescriptor();
  {
    capture::UniqueFd owner(first);
    capture::UniqueFd moved_to(std::move(owner));
    EXPECT_FALSE(owner.Valid());  // NOLINT(bugprone-use-after-move)
    EXPECT_EQ(moved_to.Get(), first);

    capture::UniqueFd other(second);
    other = std::move(moved_to);  // closes second, takes first
    EXPECT_FALSE(IsOpen(second));
    EXPECT_TRUE(IsOpen(first));

    capture::UniqueFd& same = other;
    other = std::move(same);  // a self-move keeps the descriptor
    EXPECT_TRUE(IsOpen(first));
  }
  EXPECT_FALSE(IsOpen(first));
}

}  // namespace
