// Starting helper programs from an argument vector (never through a shell) and waiting for
// them. Children are started with an empty signal mask and SIGPIPE at its default, so they
// behave as when started from a terminal.
#pragma once

#include <sys/types.h>

#include <expected>
#include <optional>
#include <string>
#include <vector>

namespace kavro {

struct ChildSpec {
  std::vector<std::string> argv;  // argv[0] is the program
  bool search_path = false;       // look argv[0] up on PATH; else it is a path
  bool quiet = false;             // standard output and error to /dev/null
};

// The child's pid, or the errno of the failed start (an exec failure included).
std::expected<pid_t, int> start_child(const ChildSpec& spec);

// Waits for the child; its exit status, or nullopt when it was killed by a signal or could
// not be waited for.
std::optional<int> wait_child(pid_t pid);

// Lets the child run on by itself: it is reaped from the main loop when it ends, so it
// never lingers as a zombie, and nothing else ever waits for it.
void release_child(pid_t pid);

}  // namespace kavro
