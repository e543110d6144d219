// Small Unicode helpers over UTF-8 text, backed by ICU's property tables.
#pragma once

#include <string>
#include <string_view>

namespace kavro {

// True when `text` is well-formed UTF-8 (no surrogates, no overlong forms).
bool is_valid_utf8(std::string_view text);

// `text` without the characters of the White_Space property at either end. Text that is
// not valid UTF-8 is trimmed only as far as its well-formed ends reach.
std::string_view trim_white_space(std::string_view text);

// The full lower-case mapping of valid UTF-8 text (one character may become several).
std::string to_lower_full(std::string_view text);

}  // namespace kavro
