// What the main web view answers to a permission request, as a pure decision.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kavro {

enum class PermissionKind { Geolocation, UserMedia, Other };
enum class PermissionDecision { Allow, Deny };

// Allow geolocation and user media (camera, microphone) while the address of the page shown
// is on `trusted_host`; deny everything else, and every case that cannot be decided (no
// page address, no host, no trusted host). Only hosts are compared, in the URL parser's
// normalized form.
PermissionDecision decide_permission(std::optional<std::string_view> shown_address,
                                     const std::optional<std::string>& trusted_host,
                                     PermissionKind kind);

}  // namespace kavro
