// UTF-8 clean-up as the Encoding Standard's decoder does it.
#pragma once

#include <string>
#include <string_view>

namespace weburl::detail {

// True when every byte is below 0x80.
bool is_ascii(std::string_view text);

// `text` with every ill-formed sequence (each maximal subpart) replaced by U+FFFD.
std::string replace_invalid_utf8(std::string_view text);

}  // namespace weburl::detail
