// Origin patterns of the command access table: a small, exact subset of URL Pattern.
//
// A pattern text is "scheme://host[:port][/path]" where the host may begin with "*." (any
// subdomain, at any depth, of the rest: one or more non-empty labels in front of it; the bare
// domain itself is not matched). The scheme, host, port and path are read by parse(), so they
// compare in the page address's own canonical form. A path left out or given as "/" matches
// any path, another path only itself; query, fragment and user info are never compared. A
// pattern that gives no port (or the default one) matches the scheme's default port only. Anything
// URL Pattern would read as a named group, regular expression or modifier (":name", "(", ")", "?",
// "+", "{", "}", a "*" other than the leading "*." of the host) is refused by compile().
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "weburl/url.h"

namespace weburl {

class OriginPattern {
 public:
  // Error: a short text saying why the pattern is not accepted.
  static std::expected<OriginPattern, std::string> compile(std::string_view text);

  bool matches(const Url& url) const;
  const std::string& text() const { return text_; }

 private:
  std::string text_;
  std::string scheme_;
  std::string host_;  // without the "*." when subdomains_ is set
  bool subdomains_ = false;
  std::optional<std::uint16_t> port_;  // nullopt: default port only
  std::string path_;                   // serialized path; used only when path_exact_
  bool path_exact_ = false;
};

}  // namespace weburl
