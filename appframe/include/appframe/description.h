// The application description the layer is built from: identity, settings, embedded
// pages, default window icon, global page API and the command access table. The caller
// fills it once; the layer owns it afterwards and never changes it.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "appframe/access.h"

namespace appframe {

struct SemVer {
  std::uint64_t major = 0, minor = 0, patch = 0;
  std::string pre_release;
  std::string build_metadata;
};

struct AppIdentity {
  std::string name;
  SemVer version;
  std::string authors;
  std::string description;
  std::string package_name;
};

struct AppSettings {
  std::string product_name;
  std::string version;
  std::string identifier;  // names the web-view data directory and the per-app directories
  bool inject_global_api = true;
  bool gtk_application_id_from_identifier = false;
  std::string frontend_dir;
  std::vector<std::string> bundle_icons;
  // Everything else keeps the layer's defaults (no CSP, no asset protocol, no tray).
};

// Embedded pages: path ("/index.html") -> brotli-compressed bytes. Served by the layer's
// asset scheme, decompressed on each request.
struct AssetTable {
  std::map<std::string, std::string_view, std::less<>> entries;
};

struct Icon {
  int width = 0;
  int height = 0;
  std::string_view rgba;  // width * height * 4 bytes, static storage
};

struct PermissionEntry {
  std::string identifier;
  std::optional<std::string> description;
  std::vector<std::string> commands_allowed;
  std::vector<std::string> commands_denied;
};

struct PermissionGroup {
  std::string identifier;
  std::string description;
  std::vector<std::string> members;
};

struct PermissionManifest {
  std::optional<PermissionGroup> default_group;
  std::map<std::string, PermissionEntry> entries;
  std::map<std::string, PermissionGroup> named_groups;
};

struct AppContext {
  AppSettings settings;
  AssetTable assets;
  Icon default_window_icon;
  AppIdentity identity;
  std::map<std::string, PermissionManifest> manifests;
  CommandAccessTable access;
  // The application's own commands pass the access check too (plugin commands always do).
  bool app_commands_checked = true;
  std::vector<std::string_view> global_scripts;  // normally { global_api_script() }
};

// The layer's own page API script (defines window.__APPFRAME__).
std::string_view global_api_script();

// This layer's version text, answered by the app plugin's version command.
std::string_view appframe_version();

}  // namespace appframe
