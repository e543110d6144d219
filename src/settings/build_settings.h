// Build settings, linked in last: the product executable and the test executable differ
// only in the unit that defines these.
#pragma once

#include <string_view>

namespace kavro::settings {

// The web origin: https, the panel's host, no trailing slash.
std::string_view web_origin();
// The maker's second origin (scheme and host).
std::string_view second_origin();
// The maker's web domain, under which the web origin's host lies.
std::string_view maker_domain();
// The page script, with the maker's domain written in at build time.
std::string_view page_script();

}  // namespace kavro::settings
