// The pure rules of the self-update commands: installer names, the chunk encoding, the
// progress figures and how a finished installer is started.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "main/update_base64.h"

namespace kavro {

// Accepted file-name endings, compared with an ASCII lower-cased name.
inline constexpr std::array<std::string_view, 4> INSTALLER_KINDS{".exe", ".msi", ".appimage",
                                                                 ".deb"};
inline constexpr std::size_t kMaxInstallerNameBytes = 128;

// The page's file name reduced to a safe last component: the text after the last "/" or
// "\", only A-Z a-z 0-9 "-" "." "_" kept, dots trimmed at both ends. May be empty.
std::string clean_installer_name(std::string_view filename);

bool has_installer_kind(std::string_view name);

// The payload of "kavro://update-progress".
struct UpdateProgress {
  std::uint64_t received = 0;
  std::uint64_t total = 0;
  std::int32_t percent = -1;  // -1 when total is 0, else 0 .. 100
};

std::int32_t update_percent(std::uint64_t received, std::uint64_t total);
UpdateProgress make_update_progress(std::uint64_t received, std::uint64_t total);
// {"received":R,"total":T,"percent":P}, no white space, keys in that order.
std::string update_progress_json_text(const UpdateProgress& p);

// How the finished installer is started.
struct InstallerLaunch {
  std::vector<std::string> argv;
  bool search_path = false;      // true for the opener, found on PATH
  bool make_executable = false;  // an AppImage is given mode 0755 first
};

InstallerLaunch installer_launch(std::string_view path);

// A path as text: bytes that are not valid UTF-8 become U+FFFD.
std::string lossy_utf8(std::string_view bytes);

}  // namespace kavro
