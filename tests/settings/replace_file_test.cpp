#include "settings/replace_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "tests/support/temp_dir.h"

namespace settings {
namespace {

namespace fs = std::filesystem;
using test_support::TempDir;

// Whatever stands at the path, if it is no regular file it stays exactly as it is.
TEST(ReplaceFileContents, LeavesWhatIsNoRegularFileAlone) {
  TempDir dir;
  fs::create_directory(dir.File("a directory"));
  ASSERT_EQ(::mkfifo(dir.File("a fifo").c_str(), 0600), 0);

  EXPECT_THROW(ReplaceFileContents(dir.File("a directory"), "x"), std::system_error);
  EXPECT_THROW(ReplaceFileContents(dir.File("a fifo"), "x"), std::system_error);

  EXPECT_TRUE(fs::is_empty(dir.File("a directory")));
  EXPECT_TRUE(fs::is_fifo(dir.File("a fifo")));
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"a directory", "a fifo"}));
}

}  // namespace
}  // namespace settings
