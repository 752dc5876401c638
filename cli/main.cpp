// ambrel: the command-line companion of the Kestrane Ambrel window.
#include <string>
#include <vector>

#include "cli/program.h"
#include "posix/standard_descriptors.h"

int main(int argc, char** argv) {
  posix::FillClosedStandardDescriptors();
  const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  return cli::RunProgram(args);
}
