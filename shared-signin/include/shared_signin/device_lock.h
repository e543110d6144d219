// The device lock: the file "device.lock" in the sign-in directory. It serialises every change
// of the shared record between all threads of all the maker's shells of one user.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <expected>
#include <string>

namespace kavro::signin {

// The wait every caller passes.
inline constexpr std::chrono::milliseconds SIGNIN_LOCK_WAIT{3000};
// A lock file older than this (strictly) is taken over.
inline constexpr std::chrono::seconds LOCK_STALE_AGE{20};
inline constexpr std::chrono::milliseconds LOCK_POLL_INTERVAL{40};

struct LockError {
  enum class Kind { io, busy };
  Kind kind;
  std::string text;  // the system's error text for io; empty for busy
};

// Which file a guard created: device, inode and change time.
struct FileIdentity {
  dev_t dev = 0;
  ino_t ino = 0;
  time_t ctime_sec = 0;
  long ctime_nsec = 0;
};

// Owns the lock file it created. Released exactly once: by release_device_lock or, on any
// other path, by the destructor. It removes the file only while the file is still the one it
// created, so a holder that lost its lock to a stale take-over never deletes the newer lock.
class DeviceLock {
 public:
  DeviceLock(std::string path, FileIdentity identity);
  DeviceLock(DeviceLock&& other) noexcept;
  DeviceLock& operator=(DeviceLock&& other) noexcept;
  DeviceLock(const DeviceLock&) = delete;
  DeviceLock& operator=(const DeviceLock&) = delete;
  ~DeviceLock();

  const std::string& path() const { return path_; }
  bool armed() const { return armed_; }

 private:
  friend void release_device_lock(DeviceLock& lock);
  std::string path_;
  FileIdentity identity_;
  bool armed_ = false;
};

// Creates `dir` when missing (it must then be a real directory owned by this user), restricts
// it to the user and takes the lock, waiting up to `wait` for a fresh lock held elsewhere.
// A wait of zero still makes one attempt. Busy when the wait ran out, Io on other failures.
std::expected<DeviceLock, LockError> acquire_device_lock(const std::string& dir,
                                                         std::chrono::milliseconds wait);

// Removes the lock file if the guard is armed and it is still the guard's file; disarms it.
void release_device_lock(DeviceLock& lock);

// Whether a lock file last modified at `mtime` counts as abandoned at wall-clock `now`.
bool lock_is_stale(std::chrono::system_clock::time_point mtime,
                   std::chrono::system_clock::time_point now);

}  // namespace kavro::signin
