#include "main/command_line.h"

#include <algorithm>

namespace kavro {

std::optional<SigninCliRequest> find_signin_cli_request(const std::vector<std::string>& args) {
  const auto present = [&](std::string_view name) {
    return std::find(args.begin(), args.end(), name) != args.end();
  };
  if (present("--kavro-signin-state")) return SigninCliRequest::ReportState;
  if (present("--kavro-signout")) return SigninCliRequest::SignOut;
  return std::nullopt;
}

}  // namespace kavro
