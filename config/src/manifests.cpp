#include "manifests.h"

#include <algorithm>

namespace kavro::config {
namespace {

Expected<appframe::PermissionManifest> read_manifest(const Json& object, const std::string& where) {
  if (auto keys = check_keys(object, {"commands", "default_group"}, where); !keys)
    return std::unexpected(keys.error());
  auto commands = string_list_field(object, "commands", where);
  if (!commands) return std::unexpected(commands.error());

  appframe::PermissionManifest manifest;
  for (const std::string& command : *commands) {
    if (command.empty()) return std::unexpected(where + ": an empty command name");
    appframe::PermissionEntry allow, deny;
    allow.identifier = permission_identifier("allow", command);
    allow.commands_allowed = {command};
    deny.identifier = permission_identifier("deny", command);
    deny.commands_denied = {command};
    for (auto* entry : {&allow, &deny}) {
      const std::string id = entry->identifier;
      if (!manifest.entries.emplace(id, std::move(*entry)).second)
        return std::unexpected(where + ": permission \"" + id + "\" is declared twice");
    }
  }

  if (object.contains("default_group")) {
    const std::string group_where = where + " default group";
    const Json& group = object["default_group"];
    if (auto keys = check_keys(group, {"description", "members"}, group_where); !keys)
      return std::unexpected(keys.error());
    auto description = string_field(group, "description", group_where);
    if (!description) return std::unexpected(description.error());
    auto members = string_list_field(group, "members", group_where);
    if (!members) return std::unexpected(members.error());
    for (const std::string& member : *members) {
      if (member.find(':') == std::string::npos && !manifest.entries.contains(member))
        return std::unexpected(group_where + ": no permission \"" + member + "\"");
    }
    manifest.default_group = appframe::PermissionGroup{
        .identifier = "default", .description = *description, .members = *members};
  }
  return manifest;
}

}  // namespace

std::string permission_identifier(std::string_view prefix, std::string_view command) {
  std::string id(prefix);
  id += '-';
  id += command;
  std::replace(id.begin() + static_cast<std::ptrdiff_t>(prefix.size()) + 1, id.end(), '_', '-');
  return id;
}

Expected<void> load_manifests(std::string_view json_text, std::string_view what,
                              ManifestMap& into) {
  auto root = parse_json(json_text, what);
  if (!root) return std::unexpected(root.error());
  if (!root->is_object()) return std::unexpected(std::string(what) + ": not an object");
  for (const auto& [key, object] : root->items()) {
    const std::string where = std::string(what) + ": manifest \"" + key + "\"";
    if (into.contains(key)) return std::unexpected(where + " is declared twice");
    auto manifest = read_manifest(object, where);
    if (!manifest) return std::unexpected(manifest.error());
    into.emplace(key, std::move(*manifest));
  }
  return {};
}

}  // namespace kavro::config
