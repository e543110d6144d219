// The switch that turns the shared sign-in on or off for the shell's windows.
#pragma once

#include <optional>
#include <string_view>

namespace kavro {

// Off exactly when KAVRO_SHARED_SIGNIN, trimmed of white space, is "0". Read afresh at
// each call.
bool shared_signin_enabled();
// The same rule on a given value (nullopt: unset). A value that is not valid UTF-8 leaves
// the switch on.
bool shared_signin_enabled_for(std::optional<std::string_view> value);

}  // namespace kavro
