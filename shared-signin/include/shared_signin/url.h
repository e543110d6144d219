// Building the hand-off address that signs the page in, and the text helpers it uses.
#pragma once

#include <string>
#include <string_view>

namespace kavro::signin {

// The origin, "/api/sso/session?ticket=", the encoded ticket, "&next=", the encoded path.
std::string session_handoff_url(std::string_view ticket, std::string_view path);

// Keeps A-Z a-z 0-9 - . _ ~; every other byte becomes %XX with upper-case hex digits.
std::string percent_encode_unreserved(std::string_view text);

// The path, query and fragment of an address, always starting with exactly one "/"; "/" when
// the address has none. Only text handling: the address need not parse.
std::string same_origin_path(std::string_view address);

}  // namespace kavro::signin
