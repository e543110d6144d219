// POSIX path text operations of the path plugin. Pure functions on text: nothing here
// touches the file system, so ".." is taken away lexically and links are not followed.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace appframe::detail::paths {

bool is_absolute(std::string_view path);

// Collapses repeated slashes, drops "." segments and takes ".." back over the segment before
// it. A relative path keeps the ".." it cannot take back; an absolute one drops those at the
// root. A trailing slash stays. The empty path is ".".
std::string normalize(std::string_view path);

// The non-empty parts joined with "/" and normalized; "." when every part is empty.
std::string join(std::span<const std::string> parts);

// From the last part back to the nearest absolute one, each joined in front; `cwd` goes in
// front when none is absolute. Normalized, without a trailing slash except for "/".
std::string resolve(std::span<const std::string> parts, std::string_view cwd);

// All but the last segment: "/a/b/" -> "/a", "a" -> ".", "/" -> "/", "" -> ".".
std::string dirname(std::string_view path);

// The last segment, trailing slashes ignored; `ext` is taken off its end when it is a
// proper suffix of it.
std::string basename(std::string_view path, std::string_view ext = {});

// The last segment's text from its last "." on, unless that dot starts the segment: "a.txt"
// -> ".txt", "a." -> ".", ".profile" -> "", "a/b" -> "".
std::string extname(std::string_view path);

}  // namespace appframe::detail::paths
