// The operating system's description of an error, in the form pages receive it.
#pragma once

#include <string>

namespace kavro {

// "No such file or directory (os error 2)" for ENOENT: the C library's text for `err`,
// then its number.
std::string system_error_text(int err);

}  // namespace kavro
