#pragma once

#include <sys/types.h>

#include <string_view>
#include <vector>

namespace test_support {

// The children of this process now that run the program `name`, as /proc/<pid>/stat names it (at
// most 15 characters): a child started with fork or posix_spawn has that name once it has
// executed the program.
std::vector<pid_t> ChildrenNamed(std::string_view name);

}  // namespace test_support
