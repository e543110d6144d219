// Small text helpers shared by the library's modules (not part of its interface).
#pragma once

#include <string_view>

namespace kavro::signin::detail {

// Whether `bytes` is well-formed UTF-8 (no overlongs, no surrogates, at most U+10FFFF).
bool is_utf8(std::string_view bytes);

// Removes leading and trailing characters with the Unicode White_Space property. Bytes that
// do not decode as UTF-8 are never white space.
std::string_view trim_unicode_space(std::string_view text);

}  // namespace kavro::signin::detail
