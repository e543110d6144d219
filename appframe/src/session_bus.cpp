/*
 * Removes from the session bus address the alternatives whose unix socket is missing. The address
 * is cut at semicolons, each named path is unescaped and looked up, and what survives is joined
 * again in order. The environment is written only when the result differs; setenv can race with
 * readers in other threads, so this has to happen before they start.
 */
#include "session_bus.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <optional>

namespace appframe::detail {
namespace {

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A value as the bus client reads it: %XX stands for the byte XX.
std::string unescape(std::string_view value) {
  std::string out;
  for (std::size_t i = 0; i < value.size(); ++i) {
    int hi = 0, lo = 0;
    // An escape needs two hex digits: "%2F" becomes "/", while "%zz" or a lone "%2" at the end is
    // copied as it stands.
    if (value[i] == '%' && i + 2 < value.size() && (hi = hex_digit(value[i + 1])) >= 0 &&
        (lo = hex_digit(value[i + 2])) >= 0) {
      out.push_back(static_cast<char>(hi * 16 + lo));
      i += 2;
    } else {
      out.push_back(value[i]);
    }
  }
  return out;
}

// The socket path of a "unix:" alternative that names one.
std::optional<std::string> unix_socket_path(std::string_view alternative) {
  constexpr std::string_view kUnix = "unix:";
  if (!alternative.starts_with(kUnix)) return std::nullopt;
  std::string_view pairs = alternative.substr(kUnix.size());
  while (!pairs.empty()) {
    std::string_view pair = pairs.substr(0, pairs.find(','));
    // Steps over the pair and its comma. The last pair has no comma, and min keeps the step from
    // running past the end.
    pairs.remove_prefix(std::min(pairs.size(), pair.size() + 1));
    if (pair.starts_with("path=")) return unescape(pair.substr(5));
  }
  // A unix alternative without a path key cannot be looked up on disk, so the caller keeps it.
  return std::nullopt;
}

bool exists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

}  // namespace

std::string without_missing_sockets(std::string_view address) {
  std::string kept;
  while (!address.empty()) {
    std::string_view alternative = address.substr(0, address.find(';'));
    address.remove_prefix(std::min(address.size(), alternative.size() + 1));
    // Empty pieces are dropped, so "a;;b" comes back as "a;b".
    if (alternative.empty()) continue;
    if (auto path = unix_socket_path(alternative); path && !exists(*path)) continue;
    if (!kept.empty()) kept += ';';
    kept += alternative;
  }
  return kept;
}

void settle_session_bus_address() {
  const char* given = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  // Unset stays unset: the bus clients' own rules for that case apply.
  if (!given || !*given) return;
  // Copied because setenv may invalidate the pointer from getenv, and the old text is still needed
  // for the message below.
  const std::string address = given;
  const std::string kept = without_missing_sockets(address);
  if (kept == address) return;
  if (!kept.empty()) {
    ::setenv("DBUS_SESSION_BUS_ADDRESS", kept.c_str(), 1);
    return;
  }
  ::setenv("DBUS_SESSION_BUS_ADDRESS", std::string(kNoSessionBus).c_str(), 1);
  std::fprintf(stderr,
               "appframe: the session bus cannot be reached: DBUS_SESSION_BUS_ADDRESS=%s names no "
               "existing socket; going on without it\n",
               address.c_str());
}

}  // namespace appframe::detail
