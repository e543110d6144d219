#include "main/own_page_rule.h"

#include "main/panel_url.h"
#include "weburl/url.h"

namespace kavro {

bool is_own_page(std::string_view window_label, std::string_view current_address) {
  const auto panel = weburl::parse(panel_url());
  if (!panel) return false;
  const auto current = weburl::parse(current_address);
  if (!current) return false;
  return current->scheme() == "https" && current->host().has_value() && panel->host().has_value() &&
         *current->host() == *panel->host() && window_label == "main";
}

}  // namespace kavro
