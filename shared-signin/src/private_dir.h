// Checks on the sign-in directory before anything is created or read in it. The directory
// may sit in the shared temporary directory, where another user could have made it first.
#pragma once

#include <expected>
#include <string>

namespace kavro::signin::detail {

// Ok when `dir` is a real directory (not a link) owned by this process's effective user;
// else the reason as text.
std::expected<void, std::string> check_own_directory(const std::string& dir);

// Creates `dir` and missing parents (mode 0777 before the umask), then checks it as above.
std::expected<void, std::string> make_own_directory(const std::string& dir);

}  // namespace kavro::signin::detail
