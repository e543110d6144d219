#include "main/permission_policy.h"

#include "weburl/url.h"

namespace kavro {

PermissionDecision decide_permission(std::optional<std::string_view> shown_address,
                                     const std::optional<std::string>& trusted_host,
                                     PermissionKind kind) {
  if (!shown_address) return PermissionDecision::Deny;
  const auto page = weburl::parse(*shown_address);
  if (!page || !page->host() || !trusted_host) return PermissionDecision::Deny;
  if (*page->host() != *trusted_host) return PermissionDecision::Deny;
  if (kind == PermissionKind::Geolocation || kind == PermissionKind::UserMedia) {
    return PermissionDecision::Allow;
  }
  return PermissionDecision::Deny;
}

}  // namespace kavro
