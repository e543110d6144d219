#include "shared_signin/signin_dir.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>

#include "private_dir.h"
#include "text.h"

namespace kavro::signin {

std::atomic<std::int64_t> LAST_SEEN{0};

namespace {

constexpr const char* kMarkerName = "signed-out-at";

// An environment value that is set and not empty.
const char* non_empty_env(const char* name) {
  const char* value = std::getenv(name);
  return (value != nullptr && *value != '\0') ? value : nullptr;
}

std::string join(std::string base, std::string_view name) {
  if (!base.empty() && base.back() != '/') base += '/';
  base += name;
  return base;
}

// The directory a user names is followed through any links once, so the checks and every
// file operation after them see the directory itself, as peers that open files through the
// link do. One that does not exist yet is taken as given (it is created there).
std::string resolved_directory(const char* named) {
  std::unique_ptr<char, decltype(&std::free)> real(realpath(named, nullptr), &std::free);
  return real ? std::string(real.get()) : std::string(named);
}

std::string marker_path(const std::string& dir) {
  return join(dir, kMarkerName);
}

}  // namespace

std::uint32_t fnv1a_low32(std::string_view bytes) {
  std::uint32_t h = 0x84222325u;
  for (unsigned char c : bytes) {
    h ^= c;
    h *= 0x1B3u;
  }
  return h;
}

std::string signin_dir_name(std::string_view home) {
  std::array<char, 16> hex{};
  std::snprintf(hex.data(), hex.size(), "%08x", fnv1a_low32(home));
  return std::string("kavro-signin-") + hex.data();
}

std::string signin_dir() {
  if (const char* dir = non_empty_env("KAVRO_SIGNIN_DIR")) return resolved_directory(dir);
  std::string base;
  if (const char* runtime = non_empty_env("XDG_RUNTIME_DIR")) {
    base = runtime;
  } else if (const char* tmp = non_empty_env("TMPDIR")) {
    base = tmp;
  } else {
    // An empty TMPDIR is taken as unset: it would otherwise name a directory relative to
    // whatever the current directory happens to be, which no other shell would find.
    base = "/tmp";
  }
  const char* home = std::getenv("HOME");
  std::string_view home_bytes = home != nullptr ? home : "";
  if (!detail::is_utf8(home_bytes)) home_bytes = {};
  return join(std::move(base), signin_dir_name(home_bytes));
}

std::int64_t now_millis() {
  using namespace std::chrono;
  auto since = system_clock::now().time_since_epoch();
  if (since.count() < 0) return 0;
  return duration_cast<milliseconds>(since).count();
}

std::optional<std::int64_t> parse_signed_out_at(std::string_view text) {
  std::string_view t = detail::trim_unicode_space(text);
  if (!t.empty() && t.front() == '+') {
    t.remove_prefix(1);
    // A second sign after "+" is not a number.
    if (!t.empty() && t.front() == '-') return std::nullopt;
  }
  if (t.empty() || t == "-") return std::nullopt;
  std::int64_t value = 0;
  auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), value, 10);
  if (ec != std::errc() || end != t.data() + t.size()) return std::nullopt;
  return value;
}

std::int64_t read_signed_out_at(const std::string& dir) {
  if (!detail::check_own_directory(dir)) return 0;
  int fd = open(marker_path(dir).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return 0;
  std::string text;
  std::array<char, 256> buf{};
  for (;;) {
    ssize_t n = read(fd, buf.data(), buf.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      close(fd);
      return 0;
    }
    if (n == 0) break;
    text.append(buf.data(), static_cast<std::size_t>(n));
  }
  close(fd);
  if (!detail::is_utf8(text)) return 0;
  return parse_signed_out_at(text).value_or(0);
}

std::int64_t next_signed_out_at(std::int64_t previous, std::int64_t now) {
  // previous + 1 saturates: INT64_MAX stays the largest value there is.
  std::int64_t bumped =
      previous == std::numeric_limits<std::int64_t>::max() ? previous : previous + 1;
  return now > bumped ? now : bumped;
}

void advance_signed_out_at(const std::string& dir) {
  if (!detail::make_own_directory(dir)) return;
  std::int64_t value = next_signed_out_at(read_signed_out_at(dir), now_millis());
  std::string text = std::to_string(value) + "\n";
  int fd =
      open(marker_path(dir).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0666);
  if (fd < 0) return;
  std::size_t done = 0;
  while (done < text.size()) {
    ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  close(fd);
}

}  // namespace kavro::signin
