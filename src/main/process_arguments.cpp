#include "main/process_arguments.h"

namespace kavro {
namespace {

// The C library calls .init_array entries with main's argc and argv before main runs; keeping
// them here lets the entry read its arguments without main passing them on.
int g_argc = 0;
char** g_argv = nullptr;

void capture_arguments(int argc, char** argv, char**) {
  g_argc = argc;
  g_argv = argv;
}

[[gnu::section(".init_array"),
  gnu::used]] void (*capture_arguments_entry)(int, char**, char**) = &capture_arguments;

}  // namespace

std::vector<std::string> process_arguments() {
  std::vector<std::string> args;
  if (g_argv == nullptr) return args;
  args.reserve(static_cast<std::size_t>(g_argc));
  for (int i = 0; i < g_argc && g_argv[i] != nullptr; ++i) args.emplace_back(g_argv[i]);
  return args;
}

}  // namespace kavro
