/*
 * Creates the sign-in directory and checks its type and owner through lstat. Creation tolerates
 * components that already exist, so the check has to come after it.
 */
#include "private_dir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace kavro::signin::detail {
namespace {

std::string errno_text(int err) {
  return std::strerror(err);
}

// mkdir -p: every missing component, each with 0777 before the umask.
int make_parents(const std::string& dir) {
  if (dir.empty()) return ENOENT;
  // Starting at 1 skips the empty part before a leading slash: "/run/a" makes "/run", then
  // "/run/a". A file in the way also gives EEXIST; as the last component it is caught by
  // check_own_directory.
  for (std::size_t pos = 1; pos <= dir.size(); ++pos) {
    if (pos != dir.size() && dir[pos] != '/') continue;
    std::string part = dir.substr(0, pos);
    if (mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) return errno;
  }
  return 0;
}

}  // namespace

std::expected<void, std::string> check_own_directory(const std::string& dir) {
  struct stat st {};
  if (lstat(dir.c_str(), &st) != 0) return std::unexpected(errno_text(errno));
  if (!S_ISDIR(st.st_mode)) return std::unexpected(dir + " is not a directory");
  if (st.st_uid != geteuid()) return std::unexpected(dir + " belongs to another user");
  return {};
}

std::expected<void, std::string> make_own_directory(const std::string& dir) {
  if (int err = make_parents(dir); err != 0) return std::unexpected(errno_text(err));
  return check_own_directory(dir);
}

}  // namespace kavro::signin::detail
