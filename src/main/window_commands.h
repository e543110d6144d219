// Helpers of the window commands. The command bodies are declared in command_bodies.h.
#pragma once

#include <string>

#include "appframe/result.h"
#include "weburl/url.h"

namespace kavro {

// The page's text for a window build the layer refused or could not carry out.
std::string window_build_error_text(const appframe::Error& error);

// The same-host rule: https, a host, and that host equal to the panel address's host as the
// URL parser normalizes both. Port, user information, path, query and fragment are ignored.
bool is_panel_host_address(const weburl::Url& address, const weburl::Url& panel);

}  // namespace kavro
