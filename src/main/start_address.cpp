#include "main/start_address.h"

#include "main/panel_url.h"
#include "main/unicode_text.h"
#include "weburl/url.h"

namespace kavro {

std::string choose_start_address(std::optional<std::string_view> argument) {
  // The URL parser reads ill-formed bytes as U+FFFD, so such an argument could otherwise
  // pass the host test and reach the window as something other than what was typed.
  if (!argument || !is_valid_utf8(*argument)) return panel_url();
  const auto given = weburl::parse(*argument);
  const auto panel = weburl::parse(panel_url());
  if (!given || !panel) return panel_url();
  if (given->scheme() != "https" || !given->host() || !panel->host()) return panel_url();
  if (*given->host() != *panel->host()) return panel_url();
  return std::string(*argument);
}

}  // namespace kavro
