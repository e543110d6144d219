#include "shared_signin/device_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>
#include <utility>

#include "private_dir.h"

namespace kavro::signin {
namespace {

std::string lock_path(const std::string& dir) {
  std::string path = dir;
  if (!path.empty() && path.back() != '/') path += '/';
  return path + "device.lock";
}

std::string directory_of(const std::string& lock_file) {
  auto slash = lock_file.find_last_of('/');
  return slash == std::string::npos ? std::string(".") : lock_file.substr(0, slash + 1);
}

// A stale take-over and a release both look at the lock file and then remove it by path. Were
// another process to replace the file between those two steps, the fresh lock would be
// removed and two operations would hold the lock at once. Our processes therefore make both
// steps under an exclusive flock of the directory, held only for those two system calls.
// Without it (the directory cannot be opened or locked) the steps run as before.
class RemovalGuard {
 public:
  explicit RemovalGuard(const std::string& dir)
      : fd_(open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)) {
    if (fd_ < 0) return;
    while (flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
    }
  }
  ~RemovalGuard() {
    if (fd_ >= 0) close(fd_);
  }
  RemovalGuard(const RemovalGuard&) = delete;
  RemovalGuard& operator=(const RemovalGuard&) = delete;

 private:
  int fd_;
};

LockError io_error(std::string text) {
  return LockError{LockError::Kind::io, std::move(text)};
}

enum class StaleResult { removed, not_stale };

// Takes over an abandoned lock file. A file that is stale but cannot be removed is treated
// like a fresh one, so it counts against the wait instead of being retried without end.
StaleResult remove_if_stale(const std::string& path) {
  RemovalGuard guard(directory_of(path));
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) return StaleResult::not_stale;
  auto mtime = std::chrono::system_clock::time_point(
      std::chrono::duration_cast<std::chrono::system_clock::duration>(
          std::chrono::seconds(st.st_mtim.tv_sec) + std::chrono::nanoseconds(st.st_mtim.tv_nsec)));
  if (!lock_is_stale(mtime, std::chrono::system_clock::now())) return StaleResult::not_stale;
  if (unlink(path.c_str()) == 0 || errno == ENOENT) return StaleResult::removed;
  return StaleResult::not_stale;
}

}  // namespace

bool lock_is_stale(std::chrono::system_clock::time_point mtime,
                   std::chrono::system_clock::time_point now) {
  if (mtime > now) return false;
  return now - mtime > LOCK_STALE_AGE;
}

DeviceLock::DeviceLock(std::string path, FileIdentity identity)
    : path_(std::move(path)), identity_(identity), armed_(true) {}

DeviceLock::DeviceLock(DeviceLock&& other) noexcept
    : path_(std::move(other.path_)),
      identity_(other.identity_),
      armed_(std::exchange(other.armed_, false)) {}

DeviceLock& DeviceLock::operator=(DeviceLock&& other) noexcept {
  if (this != &other) {
    release_device_lock(*this);
    path_ = std::move(other.path_);
    identity_ = other.identity_;
    armed_ = std::exchange(other.armed_, false);
  }
  return *this;
}

DeviceLock::~DeviceLock() {
  release_device_lock(*this);
}

void release_device_lock(DeviceLock& lock) {
  if (!lock.armed_) return;
  lock.armed_ = false;
  RemovalGuard guard(directory_of(lock.path_));
  // Only our own file: after a stale take-over the path names another holder's lock. The
  // inode number alone is not enough, as a freed one is often reused at once; the change
  // time tells them apart, since a take-over comes at least 20 s after our file was made.
  struct stat st {};
  if (lstat(lock.path_.c_str(), &st) != 0) return;
  const FileIdentity& id = lock.identity_;
  if (st.st_dev != id.dev || st.st_ino != id.ino || st.st_ctim.tv_sec != id.ctime_sec ||
      st.st_ctim.tv_nsec != id.ctime_nsec)
    return;
  unlink(lock.path_.c_str());
}

std::expected<DeviceLock, LockError> acquire_device_lock(const std::string& dir,
                                                         std::chrono::milliseconds wait) {
  if (auto made = detail::make_own_directory(dir); !made)
    return std::unexpected(io_error(made.error()));
  chmod(dir.c_str(), 0700);

  const std::string path = lock_path(dir);
  const auto start = std::chrono::steady_clock::now();
  for (;;) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0) {
      std::string line = std::to_string(getpid()) + "\n";
      // Nobody reads the pid back; a short write changes nothing.
      [[maybe_unused]] ssize_t written = write(fd, line.data(), line.size());
      // Identity taken after the write, which changes the file's change time.
      struct stat st {};
      int stat_result = fstat(fd, &st);
      int err = errno;
      close(fd);
      if (stat_result != 0) {
        unlink(path.c_str());
        return std::unexpected(io_error(std::strerror(err)));
      }
      return DeviceLock(path,
                        FileIdentity{st.st_dev, st.st_ino, st.st_ctim.tv_sec, st.st_ctim.tv_nsec});
    }
    if (errno != EEXIST) return std::unexpected(io_error(std::strerror(errno)));
    if (remove_if_stale(path) == StaleResult::removed) continue;
    if (std::chrono::steady_clock::now() - start >= wait)
      return std::unexpected(LockError{LockError::Kind::busy, {}});
    std::this_thread::sleep_for(LOCK_POLL_INTERVAL);
  }
}

}  // namespace kavro::signin
