// Permission manifests: read from the configuration's JSON, one allow- and one deny- entry
// per declared command, and an optional default group.
#pragma once

#include <map>
#include <string>
#include <string_view>

#include "appframe/description.h"
#include "json_fields.h"

namespace kavro::config {

using ManifestMap = std::map<std::string, appframe::PermissionManifest>;

// The key of the application's own manifest; its permissions are named without a prefix.
inline constexpr std::string_view kAppManifestKey = "__app-acl__";

// `prefix` ("allow" or "deny"), a hyphen, and the command with each "_" turned into "-".
std::string permission_identifier(std::string_view prefix, std::string_view command);

// Adds the manifests of `json_text`, an object keyed by manifest key, each holding
// "commands" (a list of command names) and optionally "default_group" ({"description",
// "members"}). A member without a colon must name an entry of the same manifest; members
// naming another manifest are checked when a grant reaches them. Fails on a repeated
// manifest key or identifier.
Expected<void> load_manifests(std::string_view json_text, std::string_view what, ManifestMap& into);

}  // namespace kavro::config
