// Which addresses the main window opens as remote pages.
#pragma once

#include <string_view>

namespace kavro {

// True when `address` begins with "http" in any letter case: it is then loaded as a remote
// page (and its host trusted for media); anything else shows the embedded placeholder page.
// Leading white space is not skipped.
bool opens_as_remote_page(std::string_view address);

}  // namespace kavro
