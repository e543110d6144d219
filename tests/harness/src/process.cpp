/*
 * Starts a program with fork and exec in a process group of its own, collects its output on a
 * background thread and ends it when the object goes. The constructor returns only once exec has
 * succeeded and throws otherwise. From then on the reader thread appends to the two texts under
 * the mutex and signals the condition variable that wait_for_stderr sleeps on, while the caller's
 * thread does the reaping through wait_exit. Teardown has a fixed order: end the child, wake the
 * reader, join it, check the error text, free the pipes.
 */
#include "harness/process.h"

#include "harness/sanitizer_report.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace harness {

// The child's output pipes, read by one thread that also watches a wake-up pipe so the
// destructor can stop it even while a grandchild still holds the pipes open.
struct ChildProcess::Pipes {
  int out = -1;
  int err = -1;
  int wake_read = -1;
  int wake_write = -1;
  mutable std::mutex mutex;
  std::condition_variable changed;
  std::string out_text;
  std::string err_text;
  bool out_closed = false;
  bool err_closed = false;
  std::optional<int> exit_code;  // set once reaped
  std::thread reader;

  void read_loop() {
    char buf[8192];
    for (;;) {
      pollfd fds[3] = {{out, POLLIN, 0}, {err, POLLIN, 0}, {wake_read, POLLIN, 0}};
      // poll skips negative descriptors, so a stream set to -1 after closing no longer wakes the
      // loop.
      const int n = ::poll(fds, 3, -1);
      if (n < 0) {
        if (errno == EINTR) continue;
        break;
      }
      // The wake-up goes before the normal reads: drain() takes what is left and the loop ends
      // without waiting for end of file.
      if (fds[2].revents != 0) {
        drain();
        break;
      }
      bool both_closed = true;
      for (int i = 0; i < 2; ++i) {
        int& fd = i == 0 ? out : err;
        if (fd < 0) continue;
        if (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) {
          const ssize_t got = ::read(fd, buf, sizeof buf);
          std::lock_guard lock(mutex);
          if (got > 0) {
            (i == 0 ? out_text : err_text).append(buf, static_cast<size_t>(got));
          } else if (got == 0 || errno != EINTR) {
            ::close(fd);
            fd = -1;
            (i == 0 ? out_closed : err_closed) = true;
          }
          changed.notify_all();
        }
        if (fd >= 0) both_closed = false;
      }
      if (both_closed) break;
    }
    // Whichever way the loop ended, both streams count as closed now, so a waiter stops instead of
    // sleeping until its deadline, and an unfinished last line becomes visible.
    std::lock_guard lock(mutex);
    out_closed = err_closed = true;
    changed.notify_all();
  }

  // What the pipes hold when the reader is told to stop: all a reaped child wrote, such as
  // the sanitizer report it died of.
  void drain() {
    char buf[8192];
    for (int i = 0; i < 2; ++i) {
      const int fd = i == 0 ? out : err;
      if (fd < 0) continue;
      ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
      // Without O_NONBLOCK the last read would block for as long as a grandchild kept the write
      // end open; now an empty pipe returns an error and ends the loop.
      for (ssize_t got; (got = ::read(fd, buf, sizeof buf)) > 0;) {
        std::lock_guard lock(mutex);
        (i == 0 ? out_text : err_text).append(buf, static_cast<size_t>(got));
      }
    }
  }

  ~Pipes() {
    for (int fd : {out, err, wake_read, wake_write}) {
      if (fd >= 0) ::close(fd);
    }
  }
};

namespace {

// Close-on-exec keeps these descriptors out of the programs that are started; the child's standard
// streams survive because dup2 makes copies without the flag.
void make_pipe(int fds[2]) {
  if (::pipe2(fds, O_CLOEXEC) != 0) {
    throw std::runtime_error(std::string("harness: pipe2: ") + std::strerror(errno));
  }
}

// Inherited entries named in `changes` are dropped first, then those with a value are added, so a
// changed name does not appear twice and an empty optional removes it.
std::vector<std::string> child_environment(
    const std::map<std::string, std::optional<std::string>>& changes) {
  std::vector<std::string> out;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry(*e);
    const std::string name = entry.substr(0, entry.find('='));
    if (changes.count(name) == 0) out.push_back(entry);
  }
  for (const auto& [name, value] : changes) {
    if (value) out.push_back(name + "=" + *value);
  }
  return out;
}

// A child ended by SIGKILL (9) gives 137, as in a shell; -1 stands for a status that is neither an
// exit nor a death by signal.
int decode_status(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

}  // namespace

ChildProcess::ChildProcess(std::vector<std::string> argv,
                           std::map<std::string, std::optional<std::string>> env) {
  if (argv.empty()) throw std::invalid_argument("harness: ChildProcess needs a program");
  auto pipes = std::make_unique<Pipes>();
  int out[2], err[2], wake[2];
  make_pipe(out);
  make_pipe(err);
  make_pipe(wake);
  pipes->out = out[0];
  pipes->err = err[0];
  pipes->wake_read = wake[0];
  pipes->wake_write = wake[1];

  // These arrays point into argv and env_text and are complete before the fork, because allocating
  // memory in the child could deadlock on a lock that another thread held.
  std::vector<char*> args;
  for (auto& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  std::vector<std::string> env_text = child_environment(env);
  std::vector<char*> envp;
  for (auto& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);
  int exec_error[2];  // carries errno when the program cannot be started; closes on exec
  make_pipe(exec_error);

  // fork rather than posix_spawn for PR_SET_PDEATHSIG: a test process that dies (a crash, a
  // CTest time-out) must not leave the program under test running into the next tests.
  // Between fork and exec only async-signal-safe calls.
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // If the parent died before prctl took effect, no signal would ever come; a changed parent pid
    // reveals that.
    if (::getppid() != parent) ::_exit(127);
    // A process group of its own, so kill() also reaches what the child started.
    ::setpgid(0, 0);
    // The test runner may ignore or block some of these; the program must not inherit that.
    struct sigaction default_action {};
    default_action.sa_handler = SIG_DFL;
    for (int sig : {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGCHLD, SIGQUIT}) {
      ::sigaction(sig, &default_action, nullptr);
    }
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    const int null_fd = ::open("/dev/null", O_RDONLY);
    if (null_fd < 0 || ::dup2(null_fd, 0) < 0 || ::dup2(out[1], 1) < 0 || ::dup2(err[1], 2) < 0) {
      const int e = errno;
      [[maybe_unused]] const ssize_t ignored = ::write(exec_error[1], &e, sizeof e);
      ::_exit(127);
    }
    ::execve(args[0], args.data(), envp.data());
    const int e = errno;
    [[maybe_unused]] const ssize_t ignored = ::write(exec_error[1], &e, sizeof e);
    ::_exit(127);
  }
  // Saved before the closes, which may change errno. The parent must give up its write ends:
  // otherwise the reader would never see end of file, and the read of exec_error would not return
  // after a successful exec.
  const int fork_errno = errno;
  ::close(out[1]);
  ::close(err[1]);
  ::close(exec_error[1]);
  int rc = pid < 0 ? fork_errno : 0;
  if (pid > 0) {
    ssize_t got;
    while ((got = ::read(exec_error[0], &rc, sizeof rc)) < 0 && errno == EINTR) {
    }
    // A successful exec closes the pipe and read returns 0, so rc is 0. A failed one delivers a
    // whole int, such as ENOENT for a missing program, and the child is reaped here because no
    // destructor runs after a throwing constructor.
    if (got != static_cast<ssize_t>(sizeof rc)) rc = 0;
    if (rc != 0) ::waitpid(pid, nullptr, 0);
  }
  ::close(exec_error[0]);
  if (rc != 0) {
    throw std::runtime_error("harness: cannot start " + argv[0] + ": " + std::strerror(rc));
  }
  pid_ = pid;
  program_ = argv[0];
  Pipes* p = pipes.get();
  p->reader = std::thread([p] { p->read_loop(); });
  pipes_ = pipes.release();
}

ChildProcess::~ChildProcess() {
  if (pipes_ == nullptr) return;
  // Reaps the child first, so that everything it wrote is already in the pipes when the reader is
  // woken to drain them.
  kill();
  // Whatever the child left running in its group goes too.
  ::kill(-pid_, SIGKILL);
  const char byte = 0;
  [[maybe_unused]] const ssize_t ignored = ::write(pipes_->wake_write, &byte, 1);
  if (pipes_->reader.joinable()) pipes_->reader.join();
  fail_on_sanitizer_report(program_, pipes_->err_text);
  delete pipes_;
}

std::optional<std::string> ChildProcess::wait_for_stderr(const std::string& needle,
                                                         std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  std::unique_lock lock(pipes_->mutex);
  // Each pass scans from the first line again under the mutex, which wait_until releases while it
  // sleeps.
  for (;;) {
    // Complete lines only, and the unfinished last one once the pipe has closed.
    const std::string& text = pipes_->err_text;
    size_t start = 0;
    while (start < text.size()) {
      size_t end = text.find('\n', start);
      if (end == std::string::npos) {
        if (!pipes_->err_closed) break;
        end = text.size();
      }
      const std::string line = text.substr(start, end - start);
      if (line.find(needle) != std::string::npos) return line;
      start = end + 1;
    }
    if (pipes_->err_closed || std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    pipes_->changed.wait_until(lock, deadline);
  }
}

std::optional<int> ChildProcess::wait_exit(std::chrono::milliseconds timeout) {
  {
    // waitpid can report an exit once only, so the code is stored and later calls answer from it.
    std::lock_guard lock(pipes_->mutex);
    if (pipes_->exit_code) return pipes_->exit_code;
  }
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    int status = 0;
    const pid_t got = ::waitpid(pid_, &status, WNOHANG);
    if (got == pid_) {
      std::lock_guard lock(pipes_->mutex);
      pipes_->exit_code = decode_status(status);
      return pipes_->exit_code;
    }
    if (got < 0 && errno != EINTR) return std::nullopt;
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

void ChildProcess::kill() {
  // A child already reaped is not signalled here, since its pid may by then belong to another
  // process.
  if (wait_exit(std::chrono::milliseconds(0))) return;
  if (::kill(-pid_, SIGTERM) != 0) ::kill(pid_, SIGTERM);
  if (wait_exit(std::chrono::seconds(2))) return;
  if (::kill(-pid_, SIGKILL) != 0) ::kill(pid_, SIGKILL);
  wait_exit(std::chrono::seconds(10));
}

std::string ChildProcess::stdout_text() const {
  std::lock_guard lock(pipes_->mutex);
  return pipes_->out_text;
}

std::string ChildProcess::stderr_text() const {
  std::lock_guard lock(pipes_->mutex);
  return pipes_->err_text;
}

std::string built_program(const std::string& name) {
  const char* dir = std::getenv("KAVRO_BINARY_DIR");
  if (dir == nullptr || *dir == '\0') {
    throw std::runtime_error("harness: KAVRO_BINARY_DIR is not set (run the test through ctest)");
  }
  std::string path = std::string(dir) + "/" + name;
  if (::access(path.c_str(), X_OK) != 0) {
    throw std::runtime_error("harness: no executable " + path + " (is it built?)");
  }
  return path;
}

}  // namespace harness
