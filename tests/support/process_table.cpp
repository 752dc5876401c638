/*
 * Finds this process's direct children by program name by scanning /proc. Each folder that looks
 * like a process has its stat line parsed for name and parent, and those matching both are
 * returned as pids. The result is a snapshot: processes may start or end during the scan.
 */
#include "tests/support/process_table.h"

#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace test_support {
namespace {

struct ProcessStat {
  std::string name;
  pid_t parent = 0;
};

// "pid (name) state ppid ...": the name may hold spaces and parentheses, so it ends at the last
// ')'. Nothing for a process that ended meanwhile.
bool ReadStat(const std::filesystem::path& folder, ProcessStat& stat) {
  std::ifstream file(folder / "stat");
  std::string text;
  if (!std::getline(file, text)) {
    return false;
  }
  const std::size_t open = text.find('(');
  // Searching from the right copes with a name such as "a) b": in "12 (a) b) S 7" the name is cut
  // at the second ')', leaving " S 7" to parse.
  const std::size_t close = text.rfind(')');
  if (open == std::string::npos || close == std::string::npos || close < open) {
    return false;
  }
  stat.name = text.substr(open + 1, close - open - 1);
  std::istringstream rest(text.substr(close + 1));
  char state = 0;
  return static_cast<bool>(rest >> state >> stat.parent);
}

bool IsProcessFolder(const std::filesystem::directory_entry& entry) {
  const std::string name = entry.path().filename().string();
  return !name.empty() && std::isdigit(static_cast<unsigned char>(name.front())) != 0;
}

}  // namespace

std::vector<pid_t> ChildrenNamed(std::string_view name) {
  std::vector<pid_t> children;
  const pid_t self = ::getpid();
  // Given an error code, the iterator's constructor does not throw: an unreadable /proc yields an
  // empty list.
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
    ProcessStat stat;
    if (IsProcessFolder(entry) && ReadStat(entry.path(), stat) && stat.parent == self &&
        stat.name == name) {
      children.push_back(static_cast<pid_t>(std::stol(entry.path().filename().string())));
    }
  }
  return children;
}

}  // namespace test_support
