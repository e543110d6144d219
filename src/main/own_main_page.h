// The own-page check of the readiness and sign-in commands.
#pragma once

#include "appframe/invoke.h"

namespace kavro {

// True when the call comes from the window labelled "main" and from an https page on the
// panel address's host. The page is the calling document itself, not what the web view is
// loading: a page that has started to leave for the panel is still judged as itself.
bool is_own_main_page(const appframe::InvokeMessage& call);

}  // namespace kavro
