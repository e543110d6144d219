#include "weburl/origin_pattern.h"

#include <string>

namespace weburl {
namespace {

bool is_alpha(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

// A ':' followed by one of these starts a named group.
bool starts_name(char c) {
  return is_alpha(c) || c == '_' || c == '$' || static_cast<unsigned char>(c) >= 0x80;
}

std::unexpected<std::string> refuse(std::string why) {
  return std::unexpected(std::move(why));
}

}  // namespace

std::expected<OriginPattern, std::string> OriginPattern::compile(std::string_view text) {
  // Groups, regular expressions, modifiers and escapes would change what the text means;
  // none of them is literal, so they are refused rather than half understood.
  for (char c : text) {
    if (std::string_view("(){}+?#\\").find(c) != std::string_view::npos) {
      return refuse(std::string("unsupported pattern syntax '") + c + "'");
    }
  }
  const std::size_t sep = text.find("://");
  if (sep == std::string_view::npos || sep == 0) return refuse("missing scheme");
  const std::string_view scheme = text.substr(0, sep);
  if (!is_alpha(scheme[0])) return refuse("invalid scheme");
  for (char c : scheme) {
    if (!is_alpha(c) && !is_digit(c) && c != '-' && c != '.') return refuse("invalid scheme");
  }

  std::string_view rest = text.substr(sep + 3);
  const std::size_t slash = rest.find('/');
  std::string_view authority = rest.substr(0, slash);
  const std::string_view path = slash == std::string_view::npos ? "" : rest.substr(slash);

  if (authority.find('@') != std::string_view::npos) return refuse("user info is not supported");
  bool subdomains = false;
  if (authority.starts_with("*.")) {
    subdomains = true;
    authority.remove_prefix(2);
  }
  if (authority.find('*') != std::string_view::npos || path.find('*') != std::string_view::npos) {
    return refuse("'*' is only allowed as the leading \"*.\" of the host");
  }

  // The port is what follows the last ':' outside an IPv6 literal's brackets.
  std::string_view host_text = authority;
  std::string_view port_text;
  const std::size_t bracket = authority.rfind(']');
  const std::size_t colon = authority.rfind(':');
  if (colon != std::string_view::npos && (bracket == std::string_view::npos || colon > bracket)) {
    host_text = authority.substr(0, colon);
    port_text = authority.substr(colon + 1);
    if (port_text.empty()) return refuse("empty port");
    for (char c : port_text) {
      if (!is_digit(c)) {
        return refuse(starts_name(port_text[0]) ? "named groups are not supported"
                                                : "invalid port");
      }
    }
  }
  if (host_text.empty()) return refuse("missing host");
  for (std::size_t i = 0; i + 1 < path.size(); ++i) {
    if (path[i] == ':' && starts_name(path[i + 1])) return refuse("named groups are not supported");
  }

  // The parser gives the canonical forms the page addresses will be compared in.
  std::string canonical(scheme);
  canonical += "://";
  canonical += host_text;
  if (!port_text.empty()) {
    canonical += ':';
    canonical += port_text;
  }
  canonical += path.empty() ? std::string_view("/") : path;
  const auto url = parse(canonical);
  if (!url || !url->host() || url->host()->empty()) return refuse("not a valid address");

  OriginPattern pattern;
  pattern.text_ = std::string(text);
  pattern.scheme_ = std::string(url->scheme());
  pattern.host_ = *url->host();
  pattern.subdomains_ = subdomains;
  pattern.port_ = url->port();
  if (!path.empty() && path != "/") {
    pattern.path_ = url->path();
    pattern.path_exact_ = true;
  }
  return pattern;
}

bool OriginPattern::matches(const Url& url) const {
  if (url.scheme() != scheme_ || !url.host()) return false;
  const std::string& host = *url.host();
  if (subdomains_) {
    // At least one non-empty label before the domain: the bare domain, and a host that only
    // adds an empty label in front of it, are not subdomains.
    if (host.size() < host_.size() + 2 || !host.ends_with(host_) ||
        host[host.size() - host_.size() - 1] != '.' || host[0] == '.') {
      return false;
    }
  } else if (host != host_) {
    return false;
  }
  if (url.port() != port_) return false;
  if (path_exact_ && url.path() != path_) return false;
  return true;
}

}  // namespace weburl
