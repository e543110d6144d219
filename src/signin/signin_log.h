// The sign-in's diagnostic lines on standard error.
#pragma once

#include <string_view>

namespace kavro {

// Writes "[kavro-signin] ", `message` and a line feed to standard error in one write, so
// lines of concurrent jobs never interleave. Callers pass fixed words only: no token,
// ticket or refresh token ever reaches a line.
void signin_log(std::string_view message);

}  // namespace kavro
