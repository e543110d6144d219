// Quoting of a text as a double-quoted script string literal.
#pragma once

#include <string>
#include <string_view>

namespace kavro {

// A double-quoted literal that evaluates to `value` in any script context. Quotes and
// backslashes are escaped, tab, line feed, carriage return and NUL get their short escapes,
// and invisible or line-breaking characters (controls, format characters, separators,
// unassigned and private-use code points, combining marks) are written as \u{hex}; every
// other character is kept as UTF-8. Ill-formed UTF-8 is read as U+FFFD.
std::string quote_script_string(std::string_view value);

}  // namespace kavro
