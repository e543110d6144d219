// The command access table, resolved from a capability file and the permission manifests.
#pragma once

#include <string>
#include <string_view>

#include "appframe/access.h"
#include "manifests.h"

namespace kavro::config {

// The values written into the capability's origin patterns in place of "{web_origin}",
// "{second_origin}" and "{maker_domain}".
struct OriginSettings {
  std::string web_origin;
  std::string second_origin;
  std::string maker_domain;
};

// Reads the capability (window and web-view label patterns, whether local pages are
// admitted, remote origin patterns, granted permissions) and resolves its permissions
// through `manifests`: a bare identifier names an entry of the application's manifest;
// "M:name" names entry or group `name` of manifest M, and "M:default" its default group.
// Every command an allowed list reaches becomes a key of the allowed table (application
// commands by name, core plugin commands as "plugin:<plugin>|<command>"); every command a
// denied list reaches, a key of the denied table. Each key gets its own grants: the local
// one first when admitted, then one per remote origin in the file's order, each with
// freshly compiled patterns. Fails on an unknown permission, a missing default group, an
// unknown placeholder or a pattern that does not compile.
Expected<appframe::CommandAccessTable> resolve_capability(std::string_view capability_json,
                                                          const ManifestMap& manifests,
                                                          const OriginSettings& origins);

}  // namespace kavro::config
