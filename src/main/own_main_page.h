// The own-page check of the readiness and sign-in commands.
#pragma once

#include "appframe/window.h"

namespace kavro {

// True when `window` is labelled "main" and its web view shows, at this moment, an https
// page on the panel address's host. False when its address cannot be read.
bool is_own_main_page(const appframe::Window& window);

}  // namespace kavro
