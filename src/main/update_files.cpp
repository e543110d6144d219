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

appframe::Error not_regular(const std::string& path) {
  return appframe::Error{path + " is not a regular file"};
}

// Opens `name` inside `dir` without following a link and without waiting: a pipe or a
// device there must fail the command at once, not stall the window until a reader comes.
// Only a regular file, as the open descriptor shows it, is given back.
appframe::Result<FileDescriptor> open_regular(int dir, const std::string& name,
                                              const std::string& path, int flags) {
  FileDescriptor file(
      ::openat(dir, name.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!file.ok()) {
    // A pipe without a reader, or a device that is not there.
    if (errno == ENXIO) return std::unexpected(not_regular(path));
    return appframe::fail(system_error_text(errno));
  }
  struct stat st {};
  if (::fstat(file.get(), &st) != 0) return appframe::fail(system_error_text(errno));
  if (!S_ISREG(st.st_mode)) return std::unexpected(not_regular(path));
  return file;
}

// Opens the update directory, creating it when missing. A link or a directory of another
// user is refused. One of this user's own that others may write in (as a peer shell makes it
// under a permissive mask) is closed to them first, on the open descriptor.
appframe::Result<std::pair<std::string, FileDescriptor>> open_update_directory() {
  std::string dir = update_directory();
  auto parent = dir.substr(0, dir.find_last_of('/'));
  if (!parent.empty()) {
    if (int err = make_directories(parent, 0777)) return appframe::fail(system_error_text(err));
  }
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
    return appframe::fail(system_error_text(errno));
  FileDescriptor fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd.ok()) {
    if (errno == ELOOP || errno == ENOTDIR) return appframe::fail("unsafe update directory");
    return appframe::fail(system_error_text(errno));
  }
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
    return appframe::fail("unsafe update directory");
  if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0 && ::fchmod(fd.get(), 0700) != 0)
    return appframe::fail("unsafe update directory");
  return std::pair{std::move(dir), std::move(fd)};
}

// Creates the download, or empties the one that is there. Whatever others could have left at
// the name while the directory was open to them (a link, a file of theirs, a second name
// of some file) is removed and the download made anew, exclusively; a pipe, device or
// directory of this user is refused.
appframe::Result<void> create_download(int dir, const std::string& name, const std::string& path) {
  struct stat st {};
  if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
    bool ours = st.st_uid == ::geteuid() && !S_ISLNK(st.st_mode) &&
                (!S_ISREG(st.st_mode) || st.st_nlink == 1);
    if (ours) {
      auto file = open_regular(dir, name, path, O_WRONLY);
      if (!file) return std::unexpected(file.error());
      if (::ftruncate(file->get(), 0) != 0) return appframe::fail(system_error_text(errno));
      if (int err = file->close_now()) return appframe::fail(system_error_text(err));
      return {};
    }
    if (::unlinkat(dir, name.c_str(), 0) != 0) return appframe::fail(system_error_text(errno));
  } else if (errno != ENOENT) {
    return appframe::fail(system_error_text(errno));
  }
  FileDescriptor file(::openat(
      dir, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666));
  if (!file.ok()) return appframe::fail(system_error_text(errno));
  if (int err = file.close_now()) return appframe::fail(system_error_text(err));
  return {};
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
  auto directory = std::make_shared<const FileDescriptor>(std::move(dir->second));
  std::string path = dir->first + "/" + name;
  if (auto created = create_download(directory->get(), name, path); !created)
    return std::unexpected(created.error());

  UpdateSlotLock lock(slot);
  if (lock.poisoned()) return appframe::fail("state poisoned");
  lock.download() = PendingDownload{path, name, std::move(directory), total, 0};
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
    auto file = open_regular(download->directory->get(), download->name, download->path,
                             O_WRONLY | O_APPEND);
    if (!file) return std::unexpected(file.error());
    if (auto written = write_all(file->get(), *bytes); !written)
      return std::unexpected(written.error());
    if (int err = file->close_now()) return appframe::fail(system_error_text(err));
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
  // The file written to, inside the directory opened at begin. Its path, which the installer
  // is started by, must still lead to that same file: not through a link put in its place,
  // nor through a directory swapped in since.
  struct stat st {};
  struct stat at_path {};
  if (::fstatat(download.directory->get(), download.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
      !S_ISREG(st.st_mode) || st.st_size == 0 ||
      static_cast<std::uint64_t>(st.st_size) != download.received ||
      ::lstat(download.path.c_str(), &at_path) != 0 || at_path.st_dev != st.st_dev ||
      at_path.st_ino != st.st_ino)
    return appframe::fail("incomplete download");
  if (download.total != 0 && download.total != download.received)
    return appframe::fail("size mismatch");
  return ReadyInstaller{download.path, download.name, download.directory,
                        installer_launch(download.path)};
}

appframe::Result<void> start_installer(const ReadyInstaller& installer) {
  // A failure leaves the mode as it was; the start below then reports the problem.
  if (installer.launch.make_executable) {
    auto file = open_regular(installer.directory->get(), installer.name, installer.path, O_RDONLY);
    if (file) (void)::fchmod(file->get(), 0755);
  }
  auto child = start_child({installer.launch.argv, installer.launch.search_path, /*quiet=*/true});
  if (!child)
    return appframe::fail("Failed to start installer: " + system_error_text(child.error()));
  release_child(*child);
  return {};
}

}  // namespace kavro
