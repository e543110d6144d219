#include "main/permission_policy.h"

#include "weburl/url.h"

namespace kavro {

PermissionDecision decide_permission(std::optional<std::string_view> current_address,
                                     const std::optional<std::string>& trusted_host,
                                     PermissionKind kind) {
  if (!current_address) return PermissionDecision::Deny;
  const auto current = weburl::parse(*current_address);
  if (!current || !current->host() || !trusted_host) return PermissionDecision::Deny;
  if (*current->host() != *trusted_host) return PermissionDecision::Deny;
  if (kind == PermissionKind::Geolocation || kind == PermissionKind::UserMedia) {
    return PermissionDecision::Allow;
  }
  return PermissionDecision::Deny;
}

}  // namespace kavro
