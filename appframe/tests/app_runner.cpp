/*
 * Launches the test application as a child process, captures all it prints and sorts the marked
 * lines into an AppRun. run_app writes the plan to a file, forks, points the child's output at a
 * pipe and its data and cache at one directory, then reads until the application exits or the time
 * runs out. The child leads its own process group, so the web processes that stay in it can be
 * killed along with it.
 */
#include "app_runner.h"

#include "harness/sanitizer_report.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace appframe_test {
namespace {

// An empty variable counts as unset and falls back to the path compiled in.
std::string app_path() {
  const char* dir = std::getenv("APPFRAME_TEST_APP");
  if (dir && *dir) return dir;
  return APPFRAME_TEST_APP_PATH;
}

}  // namespace

std::string fresh_dir() {
  std::string base = std::filesystem::temp_directory_path() / "appframe-test-XXXXXX";
  if (!mkdtemp(base.data())) throw std::runtime_error("mkdtemp failed");
  return base;
}

// The body is pasted in unescaped, so it must not contain a closing script tag. An exception it
// does not catch arrives as a report with the key crash.
std::string test_page(const std::string& body) {
  return R"(<!doctype html><html><head><meta charset="utf-8"></head><body><script>
(async () => {
  const A = window.__APPFRAME__;
  const call = async (cmd, args) => {
    try { return {ok: await A.invoke(cmd, args)}; } catch (e) { return {err: String(e)}; }
  };
  const report = (obj) => A.invoke('report', obj);
  const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
)" + body +
         R"(
})().catch((e) => window.__APPFRAME__.invoke('report', {crash: String(e)}));
</script></body></html>)";
}

AppRun run_app(const nlohmann::json& plan, std::chrono::milliseconds timeout,
               const std::string& data_dir, const EnvChanges& env) {
  std::string dir = data_dir.empty() ? fresh_dir() : data_dir;
  std::string plan_path = fresh_dir() + "/plan.json";
  // The temporary stream is closed at the end of this statement, so the plan is complete on disk
  // before the child starts.
  std::ofstream(plan_path) << plan.dump();

  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    setpgid(0, 0);
    // The copies made by dup2 lack the close-on-exec flag, so they survive execl while the
    // original pipe ends do not.
    dup2(out[1], STDOUT_FILENO);
    dup2(out[1], STDERR_FILENO);
    setenv("XDG_DATA_HOME", (dir + "/data").c_str(), 1);
    setenv("XDG_CACHE_HOME", (dir + "/cache").c_str(), 1);
    setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", 1);
    setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", 1);
    for (const auto& [name, value] : env) {
      if (value) {
        setenv(name.c_str(), value->c_str(), 1);
      } else {
        unsetenv(name.c_str());
      }
    }
    std::string app = app_path();
    execl(app.c_str(), app.c_str(), plan_path.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(out[1]);
  AppRun run;
  auto deadline = std::chrono::steady_clock::now() + timeout;
  int status = 0;
  bool exited = false;
  // The web processes inherit stdout and may outlive the application briefly, so the end
  // is the application's exit, not the pipe's.
  while (!exited && std::chrono::steady_clock::now() < deadline) {
    // The 50 ms limit keeps a silent application from delaying the exit and deadline checks.
    pollfd p{out[0], POLLIN, 0};
    if (poll(&p, 1, 50) > 0) {
      char buf[65536];
      ssize_t got = read(out[0], buf, sizeof buf);
      if (got > 0) run.output.append(buf, static_cast<size_t>(got));
    }
    exited = waitpid(pid, &status, WNOHANG) == pid;
  }
  if (exited) {
    // A lingering web process may still hold the write end, so a blocking read could hang here
    // once the buffered output is drained.
    fcntl(out[0], F_SETFL, O_NONBLOCK);
    char buf[65536];
    for (ssize_t got; (got = read(out[0], buf, sizeof buf)) > 0;) {
      run.output.append(buf, static_cast<size_t>(got));
    }
    // A death by signal becomes 128 plus its number, so abort (6) gives 134.
    run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  } else {
    kill(-pid, SIGKILL);
    waitpid(pid, &status, 0);
  }
  kill(-pid, SIGKILL);  // web processes of ours still lingering
  close(out[0]);
  harness::fail_on_sanitizer_report("the test application", run.output);
  std::istringstream lines(run.output);
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with("CALL ")) run.calls.push_back(line.substr(5));
    if (line.starts_with("REPORT ")) run.reports.push_back(nlohmann::json::parse(line.substr(7)));
    if (line.starts_with("NATIVE ")) run.natives.push_back(nlohmann::json::parse(line.substr(7)));
  }
  return run;
}

}  // namespace appframe_test
