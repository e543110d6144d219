/*
 * Turns a capability's JSON text into a table of allowed and denied command keys, each with the
 * windows, web views and origins it applies to. The text is first read into a plain record, then
 * its permissions are followed through the manifests, group by group, until they end in command
 * keys. Origin placeholders are filled in next, and last of all every key receives grants built
 * from the same patterns. Each step returns either a value or an error text, and the first error
 * ends the whole resolution, so a caller never gets a partial table.
 */
#include "access_table.h"

#include <set>
#include <vector>

#include "weburl/origin_pattern.h"

namespace kavro::config {
namespace {

// Groups may name groups; a chain deeper than this is a loop in the configuration.
constexpr int kMaxGroupDepth = 8;

// The capability as written: label patterns are not compiled yet and origins still hold their
// placeholders.
struct Capability {
  std::vector<std::string> window_labels;
  std::vector<std::string> webview_labels;
  bool local_pages = false;
  std::vector<std::string> remote_origins;
  std::vector<std::string> permissions;
};

// Sets, so a command reached by several routes is kept once. The two are independent: a key may
// stand in both, and a denial does not remove it from allowed.
struct ResolvedKeys {
  std::set<std::string, std::less<>> allowed;
  std::set<std::string, std::less<>> denied;
};

// "identifier" and "description" are accepted but not read; the other five settings are required.
// Checking the keys first means a misspelled name is reported as unknown, not as a missing
// setting.
Expected<Capability> read_capability(std::string_view text) {
  constexpr std::string_view where = "capability";
  auto root = parse_json(text, where);
  if (!root) return std::unexpected(root.error());
  if (auto keys = check_keys(*root,
                             {"identifier", "description", "window_labels", "webview_labels",
                              "local_pages", "remote_origins", "permissions"},
                             where);
      !keys)
    return std::unexpected(keys.error());
  Capability cap;
  auto windows = string_list_field(*root, "window_labels", where);
  auto webviews = string_list_field(*root, "webview_labels", where);
  auto local = bool_field(*root, "local_pages", where);
  auto remotes = string_list_field(*root, "remote_origins", where);
  auto permissions = string_list_field(*root, "permissions", where);
  // The four lists share one type and can be tested in a loop; the boolean has its own test. All
  // must pass before the values are dereferenced below.
  for (const auto* failed : {&windows, &webviews, &remotes, &permissions})
    if (!*failed) return std::unexpected(failed->error());
  if (!local) return std::unexpected(local.error());
  cap.window_labels = std::move(*windows);
  cap.webview_labels = std::move(*webviews);
  cap.local_pages = *local;
  cap.remote_origins = std::move(*remotes);
  cap.permissions = std::move(*permissions);
  return cap;
}

// Builds the name a command has in the access table. An application command "save" stays "save",
// while "close" from manifest "core:window" becomes "plugin:window|close". A bare "core:" is
// refused, since it would give an empty plugin name.
Expected<std::string> command_key(std::string_view manifest_key, std::string_view command) {
  if (manifest_key == kAppManifestKey) return std::string(command);
  constexpr std::string_view core = "core:";
  if (manifest_key.starts_with(core) && manifest_key.size() > core.size())
    return "plugin:" + std::string(manifest_key.substr(core.size())) + "|" + std::string(command);
  return std::unexpected("manifest \"" + std::string(manifest_key) +
                         "\" belongs to no command source");
}

// Declared ahead because this function and add_permission call each other.
Expected<void> add_reference(const ManifestMap& manifests, std::string_view context,
                             std::string_view reference, ResolvedKeys& out, int depth);

// Resolves one name in one manifest. The order of lookup matters: "default" always means the
// default group, and an entry hides a named group of the same name. An entry is a leaf and adds
// its commands; a group leads on to its members.
Expected<void> add_permission(const ManifestMap& manifests, std::string_view manifest_key,
                              std::string_view name, ResolvedKeys& out, int depth) {
  const std::string full = std::string(manifest_key) + ":" + std::string(name);
  // Permissions of the capability start at depth 0 and each step into a group adds one, so depth 8
  // still passes and 9 fails. Without this limit a group that contains itself would recurse until
  // the stack ran out.
  if (depth > kMaxGroupDepth)
    return std::unexpected("permission groups nest too deeply at " + full);
  const auto manifest = manifests.find(std::string(manifest_key));
  if (manifest == manifests.end())
    return std::unexpected("no permission manifest \"" + std::string(manifest_key) + "\"");
  const appframe::PermissionManifest& m = manifest->second;

  const appframe::PermissionGroup* group = nullptr;
  if (name == "default") {
    if (!m.default_group) return std::unexpected(full + ": the manifest has no default group");
    group = &*m.default_group;
  } else if (const auto entry = m.entries.find(std::string(name)); entry != m.entries.end()) {
    for (const std::string& command : entry->second.commands_allowed) {
      auto key = command_key(manifest_key, command);
      if (!key) return std::unexpected(key.error());
      out.allowed.insert(std::move(*key));
    }
    // One entry may both allow and deny commands, so both lists are always read.
    for (const std::string& command : entry->second.commands_denied) {
      auto key = command_key(manifest_key, command);
      if (!key) return std::unexpected(key.error());
      out.denied.insert(std::move(*key));
    }
    return {};
  } else if (const auto named = m.named_groups.find(std::string(name));
             named != m.named_groups.end()) {
    group = &named->second;
  } else {
    return std::unexpected("no permission \"" + full + "\"");
  }
  // Members are looked up from this manifest, not from the application's: a bare "allow-close"
  // inside a group of "core:window" means the entry of "core:window".
  for (const std::string& member : group->members) {
    if (auto added = add_reference(manifests, manifest_key, member, out, depth + 1); !added)
      return added;
  }
  return {};
}

// A reference names a permission of `context`, or of another manifest as "M:name".
Expected<void> add_reference(const ManifestMap& manifests, std::string_view context,
                             std::string_view reference, ResolvedKeys& out, int depth) {
  // The last colon is the divider because manifest keys contain colons themselves:
  // "core:window:default" splits into "core:window" and "default". Splitting at the first would
  // look for a manifest named "core".
  const auto colon = reference.rfind(':');
  if (colon == std::string_view::npos)
    return add_permission(manifests, context, reference, out, depth);
  return add_permission(manifests, reference.substr(0, colon), reference.substr(colon + 1), out,
                        depth);
}

Expected<std::string> expand_placeholders(std::string_view text, const OriginSettings& origins) {
  const std::pair<std::string_view, std::string_view> values[] = {
      {"{web_origin}", origins.web_origin},
      {"{second_origin}", origins.second_origin},
      {"{maker_domain}", origins.maker_domain},
  };
  std::string out;
  while (!text.empty()) {
    if (text.front() != '{') {
      out += text.front();
      text.remove_prefix(1);
      continue;
    }
    bool replaced = false;
    for (const auto& [name, value] : values) {
      if (text.starts_with(name)) {
        out += value;
        text.remove_prefix(name.size());
        replaced = true;
        break;
      }
    }
    if (!replaced) return std::unexpected("unknown placeholder in \"" + std::string(text) + "\"");
  }
  return out;
}

// Keeps the order of the texts. One bad pattern fails the whole list, so no label is silently left
// out.
Expected<std::vector<appframe::GlobPattern>> compile_globs(const std::vector<std::string>& texts) {
  std::vector<appframe::GlobPattern> out;
  out.reserve(texts.size());
  for (const std::string& text : texts) {
    auto pattern = appframe::GlobPattern::compile(text);
    if (!pattern)
      return std::unexpected("label pattern \"" + text + "\": " + pattern.error().message);
    out.push_back(std::move(*pattern));
  }
  return out;
}

// One grant with its own compiled patterns; `origin` is empty for the local grant.
Expected<appframe::CommandGrant> make_grant(const Capability& cap, const std::string* origin) {
  appframe::CommandGrant grant;
  auto windows = compile_globs(cap.window_labels);
  if (!windows) return std::unexpected(windows.error());
  auto webviews = compile_globs(cap.webview_labels);
  if (!webviews) return std::unexpected(webviews.error());
  grant.window_patterns = std::move(*windows);
  grant.webview_patterns = std::move(*webviews);
  // A null pointer, not an empty string, selects the local grant; a given origin must compile as a
  // pattern.
  if (origin == nullptr) {
    grant.origin.local = true;
  } else {
    auto pattern = weburl::OriginPattern::compile(*origin);
    if (!pattern) return std::unexpected("origin pattern \"" + *origin + "\": " + pattern.error());
    grant.origin.remote = std::move(*pattern);
  }
  return grant;
}

// With local pages off and no origins the result is empty, and the caller still enters the key,
// with no grants. The extra place reserved is for the local grant.
Expected<std::vector<appframe::CommandGrant>> make_grants(const Capability& cap,
                                                          const std::vector<std::string>& origins) {
  std::vector<appframe::CommandGrant> grants;
  grants.reserve(origins.size() + 1);
  if (cap.local_pages) {
    auto grant = make_grant(cap, nullptr);
    if (!grant) return std::unexpected(grant.error());
    grants.push_back(std::move(*grant));
  }
  for (const std::string& origin : origins) {
    auto grant = make_grant(cap, &origin);
    if (!grant) return std::unexpected(grant.error());
    grants.push_back(std::move(*grant));
  }
  return grants;
}

}  // namespace

Expected<appframe::CommandAccessTable> resolve_capability(std::string_view capability_json,
                                                          const ManifestMap& manifests,
                                                          const OriginSettings& origins) {
  auto cap = read_capability(capability_json);
  if (!cap) return std::unexpected(cap.error());

  ResolvedKeys keys;
  for (const std::string& permission : cap->permissions) {
    if (auto added = add_reference(manifests, kAppManifestKey, permission, keys, 0); !added)
      return std::unexpected("capability: " + added.error());
  }

  std::vector<std::string> remote;
  // Placeholders are filled in once here, before the loop below reuses the finished origins for
  // every key.
  for (const std::string& text : cap->remote_origins) {
    auto expanded = expand_placeholders(text, origins);
    if (!expanded) return std::unexpected("capability: " + expanded.error());
    remote.push_back(std::move(*expanded));
  }

  appframe::CommandAccessTable table;
  // Both tables are filled the same way, and comparing the address of the target picks the
  // matching key set. The number of grants is a product: 10 keys with local pages and two origins
  // make 30.
  for (auto* target : {&table.allowed, &table.denied}) {
    const auto& source = target == &table.allowed ? keys.allowed : keys.denied;
    for (const std::string& key : source) {
      auto grants = make_grants(*cap, remote);
      if (!grants) return std::unexpected("capability: " + grants.error());
      target->emplace(key, std::move(*grants));
    }
  }
  return table;
}

}  // namespace kavro::config
