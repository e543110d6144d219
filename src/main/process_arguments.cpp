#include "main/process_arguments.h"

namespace kavro {
namespace {

std::vector<std::string>& captured_arguments() {
  static std::vector<std::string> arguments;
  return arguments;
}

// The C library calls .init_array entries with main's argc and argv before main runs. A copy
// is taken there, before anything (an option parser, the toolkit) can rearrange argv.
void capture_arguments(int argc, char** argv, char**) {
  auto& arguments = captured_arguments();
  arguments.clear();
  for (int i = 0; i < argc && argv[i] != nullptr; ++i) arguments.emplace_back(argv[i]);
}

[[gnu::section(".init_array"),
  gnu::used]] void (*capture_arguments_entry)(int, char**, char**) = &capture_arguments;

}  // namespace

std::vector<std::string> process_arguments() {
  return captured_arguments();
}

}  // namespace kavro
