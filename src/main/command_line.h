// The two command-line switches of the sign-in mode.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace kavro {

enum class SigninCliRequest { ReportState, SignOut };

// Looks at every argument, the program name included, for "--kavro-signin-state" or
// "--kavro-signout" written exactly; reporting the state wins when both are there. nullopt:
// the process is the desktop shell.
std::optional<SigninCliRequest> find_signin_cli_request(const std::vector<std::string>& args);

}  // namespace kavro
