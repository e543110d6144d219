#include "shared_signin/url.h"

#include "shared_signin/origin.h"
#include "text.h"

namespace kavro::signin {

std::string percent_encode_unreserved(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size() * 3);
  for (unsigned char c : text) {
    bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                c == '-' || c == '.' || c == '_' || c == '~';
    if (keep) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0x0F];
    }
  }
  return out;
}

std::string session_handoff_url(std::string_view ticket, std::string_view path) {
  std::string url(signin_api_origin());
  url += "/api/sso/session?ticket=";
  url += percent_encode_unreserved(ticket);
  url += "&next=";
  url += percent_encode_unreserved(path);
  return url;
}

std::string same_origin_path(std::string_view address) {
  std::string_view text = detail::trim_unicode_space(address);
  if (auto scheme_end = text.find("://"); scheme_end != std::string_view::npos) {
    text.remove_prefix(scheme_end + 3);
  }
  auto at = text.find_first_of("/?#");
  if (at == std::string_view::npos) return "/";
  std::string_view rest = text.substr(at);
  std::string candidate = rest.front() == '/' ? std::string(rest) : "/" + std::string(rest);
  // A leading "//" would make the next address a different host. Browsers read "\" in an
  // https address as "/" and drop tabs and line breaks before parsing, so "/\host" and
  // "/<tab>/host" name another host too: the whole leading run of those becomes one "/".
  auto slash_like = [](char c) {
    return c == '/' || c == '\\' || c == '\t' || c == '\n' || c == '\r';
  };
  std::size_t end = 1;
  while (end < candidate.size() && slash_like(candidate[end])) ++end;
  return "/" + candidate.substr(end);
}

}  // namespace kavro::signin
