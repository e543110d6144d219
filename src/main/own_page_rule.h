// The rule behind the own-page check, on plain values.
#pragma once

#include <string_view>

namespace kavro {

// True when the window is labelled "main" and the page's address is an https address on the
// panel address's host (port, path, query and fragment do not matter).
bool is_own_page(std::string_view window_label, std::string_view page_address);

}  // namespace kavro
