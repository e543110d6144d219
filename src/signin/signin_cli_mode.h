// The command-line sign-in mode: reports or clears the shared sign-in without any window.
#pragma once

#include "main/command_line.h"

namespace kavro {

// Opens a sign-in context, reports the state or signs out everywhere, writes one line and
// ends the process: 0, or 2 when the sign-out failed. Starts no GTK and needs no display;
// ignores KAVRO_SHARED_SIGNIN and leaves LAST_SEEN alone.
[[noreturn]] void signin_cli_mode(SigninCliRequest request);

}  // namespace kavro
