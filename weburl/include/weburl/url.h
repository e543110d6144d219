// URL Standard (WHATWG) parsing. The only place in the project that parses URLs.
//
// parse() implements the basic URL parser with no state override: the same input gives the
// same components a conforming browser gives. Failure is a value (std::nullopt), never an
// exception; any byte string is accepted as input (invalid UTF-8 is read as U+FFFD).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace weburl {

class Url {
 public:
  // Scheme without the trailing ':' ("https"), ASCII lower case.
  std::string_view scheme() const { return scheme_; }
  // Serialized host: a lower-case ASCII domain, "1.2.3.4", "[::1]", an opaque host, or "" for
  // an empty host. nullopt when the URL has no host at all. A domain with non-ASCII code points
  // is converted by UTS #46 (ICU's Unicode version); an all-ASCII one is only lower-cased, so
  // its "xn--" labels are kept as written, not checked. Two hosts are the same host exactly
  // when these strings are equal.
  const std::optional<std::string>& host() const { return host_; }
  // nullopt when the port is absent or the scheme's default.
  std::optional<std::uint16_t> port() const { return port_; }
  std::string_view username() const { return username_; }
  std::string_view password() const { return password_; }
  // Serialized path ("/a/b", or the opaque path text).
  std::string path() const;
  // Query and fragment without their leading '?' / '#'; nullopt when absent.
  const std::optional<std::string>& query() const { return query_; }
  const std::optional<std::string>& fragment() const { return fragment_; }
  bool has_opaque_path() const { return opaque_path_; }
  bool is_special() const;
  // The URL serializer.
  std::string href() const;
  // The serialized origin ("https://example.com:8443"), or "null" for an opaque origin.
  std::string origin() const;

 private:
  friend class Parser;
  std::string scheme_;
  std::string username_;
  std::string password_;
  std::optional<std::string> host_;
  std::optional<std::uint16_t> port_;
  bool opaque_path_ = false;
  std::string opaque_path_text_;
  std::vector<std::string> path_segments_;
  std::optional<std::string> query_;
  std::optional<std::string> fragment_;
};

// Parses `input` as an absolute URL, or relative to `base` when given.
std::optional<Url> parse(std::string_view input);
std::optional<Url> parse(std::string_view input, const Url& base);

}  // namespace weburl
