/*
 * Looks the command key up in the denied map first, then among the allowed grants, and stops at
 * the first grant that fits. A grant fits when its origin matches the page and either the window
 * label or the web-view label matches one of its patterns. A key in neither map ends as Refused.
 */
#include <algorithm>
#include <vector>

#include "appframe/access.h"

namespace appframe {
namespace {

bool origin_matches(const GrantOrigin& grant, const PageOrigin& page) {
  if (grant.local) return page.local;
  // With neither local nor an address, a page matches no grant; without this test the dereference
  // below would read null.
  if (page.local || page.remote == nullptr || !grant.remote) return false;
  return grant.remote->matches(*page.remote);
}

bool any_matches(const std::vector<GlobPattern>& patterns, std::string_view label) {
  return std::ranges::any_of(patterns, [label](const GlobPattern& p) { return p.matches(label); });
}

bool grant_matches(const CommandGrant& grant, std::string_view window_label,
                   std::string_view webview_label, const PageOrigin& page) {
  return origin_matches(grant.origin, page) && (any_matches(grant.window_patterns, window_label) ||
                                                any_matches(grant.webview_patterns, webview_label));
}

}  // namespace

Access check_access(const CommandAccessTable& table, std::string_view key,
                    std::string_view window_label, std::string_view webview_label,
                    const PageOrigin& origin) {
  // A denied key is refused for every caller: a denial is never narrowed by its grants.
  if (table.denied.contains(key)) return Access::Refused;
  const auto it = table.allowed.find(key);
  if (it == table.allowed.end()) return Access::Refused;
  const bool granted = std::ranges::any_of(it->second, [&](const CommandGrant& grant) {
    return grant_matches(grant, window_label, webview_label, origin);
  });
  return granted ? Access::Allowed : Access::Refused;
}

}  // namespace appframe
