// The address the main window opens.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kavro {

// `argument` exactly as given when it is valid UTF-8 and an https address whose host equals
// the panel address's host (port, user, path, query and fragment do not matter); otherwise
// a copy of the panel address.
std::string choose_start_address(std::optional<std::string_view> argument);

}  // namespace kavro
