// The process entry of the shell.
#pragma once

namespace kavro {

// Reads the command line and the environment; never returns (the command-line mode, the
// event loop or a fatal failure ends the process).
[[noreturn]] void shell_main();

}  // namespace kavro
