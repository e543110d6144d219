// Any byte string must give a URL or a failure value. A URL the parser gives must serialize
// to text that parses back to the same URL, and must serve as a base.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "weburl/url.h"

namespace {

void check(bool ok, const char* what, std::string_view input) {
  if (ok) return;
  std::fprintf(stderr, "%s for input of %zu bytes\n", what, input.size());
  std::abort();
}

void check_round_trip(const weburl::Url& url, std::string_view input) {
  const std::string href = url.href();
  const auto again = weburl::parse(href);
  check(again.has_value(), "serialized URL does not parse", input);
  check(again->href() == href, "serialized URL parses to another URL", input);
  check(again->host() == url.host() && again->port() == url.port() && again->path() == url.path() &&
            again->query() == url.query() && again->fragment() == url.fragment() &&
            again->origin() == url.origin(),
        "components differ after a round trip", input);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  static const auto base = weburl::parse("https://user:pw@panel.kavro.test:8443/app/a/b?q=1#f");
  static const auto file_base = weburl::parse("file:///C:/dir/file");

  if (const auto url = weburl::parse(input)) {
    check_round_trip(*url, input);
    if (!url->has_opaque_path()) {
      // As a base, for a relative reference made of the same bytes.
      if (const auto relative = weburl::parse(input.substr(input.size() / 2), *url)) {
        check_round_trip(*relative, input);
      }
    }
  }
  if (const auto url = weburl::parse(input, *base)) check_round_trip(*url, input);
  if (const auto url = weburl::parse(input, *file_base)) check_round_trip(*url, input);
  return 0;
}
