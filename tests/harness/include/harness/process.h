// Runs a program under test (normally the test-build shell) as a child process inside the
// sandbox and watches what it prints. Test code only.
#pragma once

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace harness {

class ChildProcess {
 public:
  // argv[0] is the program path. `env` entries are added to (or, with an empty optional,
  // removed from) the test's own environment.
  ChildProcess(std::vector<std::string> argv,
               std::map<std::string, std::optional<std::string>> env = {});
  // Kills and reaps the child when still running, and ends its process group. A sanitizer
  // report on the child's standard error fails the running test.
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Waits until a line of standard error contains `needle`; returns that line. Every line read
  // so far counts, from the first; an unfinished last line counts once the stream has closed.
  std::optional<std::string> wait_for_stderr(const std::string& needle,
                                             std::chrono::milliseconds timeout);
  // Waits for the child to end; its exit code, 128 + signal when killed, nullopt on timeout.
  std::optional<int> wait_exit(std::chrono::milliseconds timeout);
  void kill();  // SIGTERM to the child's process group, then SIGKILL after 2 s
  int pid() const { return pid_; }
  std::string stdout_text() const;  // everything read so far
  std::string stderr_text() const;

 private:
  struct Pipes;
  int pid_ = -1;
  std::string program_;
  Pipes* pipes_ = nullptr;
};

// Path of a built executable of this build tree (KAVRO_BINARY_DIR), e.g.
// "kavro-internet-testbuild".
std::string built_program(const std::string& name);

}  // namespace harness
