// The URL Standard's host parser. Results are serialized hosts, ready to store in a Url.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace weburl::detail {

// `input` is UTF-8 as the URL parser collected it (still percent-encoded). `is_opaque` is
// true for non-special schemes. nullopt is failure.
std::optional<std::string> parse_host(std::string_view input, bool is_opaque);

// Domain to ASCII with beStrict false, on a percent-decoded UTF-8 domain.
std::optional<std::string> domain_to_ascii(std::string_view domain);

}  // namespace weburl::detail
