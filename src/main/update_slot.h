// The one piece of state of the self-update commands, kept in the application's managed
// state for the life of the process (the setup step registers it empty).
#pragma once

#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace kavro {

// An open descriptor, closed with its last owner.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileDescriptor(FileDescriptor&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }
  bool ok() const { return fd_ >= 0; }
  // Closes now and gives the close's errno (0 on success): a write may report its failure
  // only there.
  int close_now() {
    int rc = ::close(fd_);
    fd_ = -1;
    return rc == 0 ? 0 : errno;
  }

 private:
  int fd_;
};

// The download being received. The update directory stays open from begin on and every
// file step works inside it, so a path swapped later cannot redirect the bytes; the file
// itself is opened anew for each chunk.
struct PendingDownload {
  std::string path;  // the directory's path joined with `name`, as replied to the page
  std::string name;  // the file's name inside `directory`
  std::shared_ptr<const FileDescriptor> directory;
  std::uint64_t total = 0;  // announced by the page; 0: unknown
  std::uint64_t received = 0;
};

struct UpdateSlot {
  std::mutex mutex;
  std::optional<PendingDownload> download;
  // Set when an operation ended by an exception while holding the mutex: the download may
  // be half-changed, so every later update command refuses the slot.
  bool poisoned = false;
};

// Holds the slot's mutex for one operation and marks the slot poisoned when the scope is
// left by an exception.
class UpdateSlotLock {
 public:
  explicit UpdateSlotLock(UpdateSlot& slot)
      : slot_(slot), lock_(slot.mutex), exceptions_(std::uncaught_exceptions()) {}
  ~UpdateSlotLock() {
    if (std::uncaught_exceptions() > exceptions_) slot_.poisoned = true;
  }
  UpdateSlotLock(const UpdateSlotLock&) = delete;
  UpdateSlotLock& operator=(const UpdateSlotLock&) = delete;

  bool poisoned() const { return slot_.poisoned; }
  std::optional<PendingDownload>& download() { return slot_.download; }

 private:
  UpdateSlot& slot_;
  std::lock_guard<std::mutex> lock_;
  int exceptions_;
};

}  // namespace kavro
