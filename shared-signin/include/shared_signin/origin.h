// The web origin that every sign-in request and the hand-off address start with.
#pragma once

#include <string_view>

namespace kavro::signin {

// Scheme https, the panel's host, no trailing slash. Defined by the build-settings unit that
// each executable links in last.
std::string_view signin_api_origin();

}  // namespace kavro::signin
