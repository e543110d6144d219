#include "main/own_page_rule.h"

#include "main/panel_url.h"
#include "weburl/url.h"

namespace kavro {

bool is_own_page(std::string_view window_label, std::string_view page_address) {
  const auto panel = weburl::parse(panel_url());
  if (!panel) return false;
  const auto page = weburl::parse(page_address);
  if (!page) return false;
  return page->scheme() == "https" && page->host().has_value() && panel->host().has_value() &&
         *page->host() == *panel->host() && window_label == "main";
}

}  // namespace kavro
