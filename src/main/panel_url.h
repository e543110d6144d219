// The built-in panel address: the reference host of every same-host rule of the shell.
#pragma once

#include <string>

namespace kavro {

// The web origin followed by "/app/internet?standalone=1&sv=1.0.0.13".
const std::string& panel_url();

}  // namespace kavro
