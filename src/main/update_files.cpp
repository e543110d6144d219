#include "main/update_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "main/child_process.h"
#include "main/system_error_text.h"

namespace kavro {

namespace {

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  bool ok() const { return fd_ >= 0; }
  // Closes now and gives the close's errno (0 on success).
  int close_now() {
    int rc = ::close(fd_);
    fd_ = -1;
    return rc == 0 ? 0 : errno;
  }

 private:
  int fd_;
};

// Creates every missing directory of `path`, as mkdir -p would, with `mode` for each.
int make_directories(const std::string& path, mode_t mode) {
  for (std::size_t i = 1; i <= path.size(); ++i) {
    if (i != path.size() && path[i] != '/') continue;
    std::string part = path.substr(0, i);
    if (::mkdir(part.c_str(), mode) != 0 && errno != EEXIST) return errno;
  }
  return 0;
}

appframe::Result<void> write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return appframe::fail(system_error_text(errno));
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

// Opens the update directory, creating it when missing, and refuses one that another user
// could have prepared.
appframe::Result<std::pair<std::string, int>> open_update_directory() {
  std::string dir = update_directory();
  auto parent = dir.substr(0, dir.find_last_of('/'));
  if (!parent.empty()) {
    if (int err = make_directories(parent, 0777)) return appframe::fail(system_error_text(err));
  }
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
    return appframe::fail(system_error_text(errno));
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ELOOP || errno == ENOTDIR) return appframe::fail("unsafe update directory");
    return appframe::fail(system_error_text(errno));
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() ||
      (st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    ::close(fd);
    return appframe::fail("unsafe update directory");
  }
  return std::pair{dir, fd};
}

}  // namespace

std::string update_directory() {
  const char* tmp = std::getenv("TMPDIR");
  std::string base = tmp && *tmp ? tmp : "/tmp";
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  return base == "/" ? "/kavro-update" : base + "/kavro-update";
}

appframe::Result<std::string> begin_download(UpdateSlot& slot, std::string_view filename,
                                             std::uint64_t total) {
  std::string name = clean_installer_name(filename);
  if (name.empty() || name.size() > kMaxInstallerNameBytes)
    return appframe::fail("bad installer name");
  if (!has_installer_kind(name)) return appframe::fail("unsupported installer kind");

  auto dir = open_update_directory();
  if (!dir) return std::unexpected(dir.error());
  Fd dir_fd(dir->second);
  std::string path = dir->first + "/" + name;

  Fd file(::openat(dir_fd.get(), name.c_str(),
                   O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666));
  if (!file.ok()) return appframe::fail(system_error_text(errno));
  if (int err = file.close_now()) return appframe::fail(system_error_text(err));

  UpdateSlotLock lock(slot);
  if (lock.poisoned()) return appframe::fail("state poisoned");
  lock.download() = PendingDownload{path, total, 0};
  return path;
}

appframe::Result<UpdateProgress> append_chunk(UpdateSlot& slot, std::string_view data) {
  auto bytes = decode_update_base64(data);
  if (!bytes) return appframe::fail("bad base64");

  std::uint64_t received, total;
  {
    UpdateSlotLock lock(slot);
    if (lock.poisoned()) return appframe::fail("state poisoned");
    auto& download = lock.download();
    if (!download) return appframe::fail("no download in progress");
    Fd file(::open(download->path.c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC));
    if (!file.ok()) return appframe::fail(system_error_text(errno));
    if (auto written = write_all(file.get(), *bytes); !written)
      return std::unexpected(written.error());
    if (int err = file.close_now()) return appframe::fail(system_error_text(err));
    download->received += bytes->size();
    received = download->received;
    total = download->total;
  }
  return make_update_progress(received, total);
}

appframe::Result<ReadyInstaller> check_download(UpdateSlot& slot) {
  PendingDownload download;
  {
    UpdateSlotLock lock(slot);
    if (lock.poisoned()) return appframe::fail("state poisoned");
    if (!lock.download()) return appframe::fail("no download in progress");
    download = *lock.download();
  }
  // Not followed: a link put in the file's place is no finished download.
  struct stat st {};
  if (::lstat(download.path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size == 0 ||
      static_cast<std::uint64_t>(st.st_size) != download.received)
    return appframe::fail("incomplete download");
  if (download.total != 0 && download.total != download.received)
    return appframe::fail("size mismatch");
  return ReadyInstaller{download.path, installer_launch(download.path)};
}

appframe::Result<void> start_installer(const ReadyInstaller& installer) {
  // A failure leaves the mode as it was; the start below then reports the problem.
  if (installer.launch.make_executable)
    (void)::fchmodat(AT_FDCWD, installer.path.c_str(), 0755, AT_SYMLINK_NOFOLLOW);
  auto child = start_child({installer.launch.argv, installer.launch.search_path, /*quiet=*/true});
  if (!child)
    return appframe::fail("Failed to start installer: " + system_error_text(child.error()));
  release_child(*child);
  return {};
}

}  // namespace kavro
