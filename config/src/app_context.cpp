/*
 * Assembles the application description from the texts compiled into the program. The application
 * settings are read and checked first, then the icon's size, then both manifest sets are loaded
 * and the page access capability is resolved against them. Only when all of that has succeeded are
 * the parts moved into the context, so an error returns its text and no context. Since the parts
 * are moved, the order of the final assignments matters.
 */
#include "kavro_config/app_context.h"

#include <utility>

#include "access_table.h"
#include "build_settings.h"
#include "embedded.h"
#include "json_fields.h"
#include "manifests.h"
#include "semver.h"

namespace kavro::config {
namespace {

// Used for both width and height; build_app_context compares it with the amount of pixel data.
constexpr int kWindowIconSize = 32;

// What read_application gets out of one text; build_app_context later moves the two halves into
// separate fields of the context.
struct Application {
  appframe::AppSettings settings;
  appframe::AppIdentity identity;
};

// Settings the layer has no switch for: the file may only state the layer's own default.
Expected<void> check_layer_defaults(const Json& root, std::string_view where) {
  const std::pair<std::string_view, Json> defaults[] = {
      {"windows", Json::array()},  {"content_security_policy", nullptr},
      {"freeze_prototype", false}, {"asset_protocol", false},
      {"tray_icon", nullptr},      {"extra_response_headers", Json::object()},
      {"dev_server", nullptr},     {"plugins", Json::object()},
  };
  for (const auto& [key, value] : defaults) {
    const auto it = root.find(key);
    // A missing key passes, and so does one that repeats the default: "windows": [] is accepted,
    // while a list with one window in it is an error. A setting that would have no effect is thus
    // reported instead of ignored.
    if (it != root.end() && *it != value)
      return std::unexpected(std::string(where) + ": \"" + std::string(key) +
                             "\" must keep the layer's default " + value.dump());
  }
  return {};
}

// Checks the key names and fixed defaults before it reads any value. Each setting read below is
// required, and the first problem ends the reading.
Expected<Application> read_application(std::string_view text) {
  constexpr std::string_view where = "application";
  auto root = parse_json(text, where);
  if (!root) return std::unexpected(root.error());
  // The list must also hold the keys that check_layer_defaults examines, or they would be refused
  // here as unknown before their values were compared.
  if (auto keys = check_keys(
          *root,
          {"product_name", "version", "identifier", "authors", "description", "package_name",
           "inject_global_api", "gtk_application_id_from_identifier", "frontend_dir",
           "bundle_icons", "windows", "content_security_policy", "freeze_prototype",
           "asset_protocol", "tray_icon", "extra_response_headers", "dev_server", "plugins"},
          where);
      !keys)
    return std::unexpected(keys.error());
  if (auto defaults = check_layer_defaults(*root, where); !defaults)
    return std::unexpected(defaults.error());

  Application app;
  appframe::AppSettings& s = app.settings;
  appframe::AppIdentity& id = app.identity;
  // Each key is paired with a pointer to the field it fills, so a new string setting needs a pair
  // here and its name in the list of known keys.
  for (auto [key, target] :
       {std::pair{"product_name", &s.product_name}, std::pair{"version", &s.version},
        std::pair{"identifier", &s.identifier}, std::pair{"frontend_dir", &s.frontend_dir},
        std::pair{"authors", &id.authors}, std::pair{"description", &id.description},
        std::pair{"package_name", &id.package_name}}) {
    auto value = string_field(*root, key, where);
    if (!value) return std::unexpected(value.error());
    *target = std::move(*value);
  }
  for (auto [key, target] :
       {std::pair{"inject_global_api", &s.inject_global_api},
        std::pair{"gtk_application_id_from_identifier", &s.gtk_application_id_from_identifier}}) {
    auto value = bool_field(*root, key, where);
    if (!value) return std::unexpected(value.error());
    *target = *value;
  }
  auto icons = string_list_field(*root, "bundle_icons", where);
  if (!icons) return std::unexpected(icons.error());
  // The bundle list names files of the build machine's icon folder.
  for (const std::string& icon : *icons) s.bundle_icons.push_back(KAVRO_ICON_DIR "/" + icon);

  // The name is a copy of the product name. The version is kept twice: as text in the settings and
  // parsed in the identity, so text that does not parse stops the build of the context.
  id.name = s.product_name;
  auto version = parse_semver(s.version);
  if (!version)
    return std::unexpected("application: version \"" + s.version + "\": " + version.error());
  id.version = std::move(*version);
  return app;
}

// 32 x 32 RGBA pixels decoded from the bundle's 32x32.png at build time.
appframe::Icon default_window_icon() {
  return appframe::Icon{
      .width = kWindowIconSize, .height = kWindowIconSize, .rgba = embedded::kWindowIconRgba};
}

}  // namespace

appframe::AssetTable embedded_assets() {
  appframe::AssetTable assets;
  assets.entries.emplace("/index.html", embedded::kPlaceholderPage);
  return assets;
}

std::expected<appframe::AppContext, std::string> build_app_context() {
  auto app = read_application(embedded::kApplication);
  if (!app) return std::unexpected(app.error());

  const appframe::Icon icon = default_window_icon();
  // Four bytes per pixel: 32 * 32 * 4 = 4096. An image of another size is caught here, before
  // anything draws it.
  if (icon.rgba.size() != static_cast<std::size_t>(icon.width * icon.height * 4))
    return std::unexpected("default window icon: " + std::to_string(icon.rgba.size()) +
                           " bytes of pixels, not " + std::to_string(icon.width * icon.height * 4));

  ManifestMap manifests;
  // Both loads fill the same map. They must finish before resolve_capability, because an
  // application permission may refer to a core manifest.
  if (auto loaded = load_manifests(embedded::kAppManifest, "permissions/app-acl.json", manifests);
      !loaded)
    return std::unexpected(loaded.error());
  if (auto loaded = load_manifests(embedded::kCoreManifests, "permissions/core.json", manifests);
      !loaded)
    return std::unexpected(loaded.error());

  const OriginSettings origins{.web_origin = std::string(settings::web_origin()),
                               .second_origin = std::string(settings::second_origin()),
                               .maker_domain = std::string(settings::maker_domain())};
  auto access = resolve_capability(embedded::kPageAccessGrant, manifests, origins);
  if (!access) return std::unexpected(access.error());

  appframe::AppContext context;
  context.settings = std::move(app->settings);
  context.assets = embedded_assets();
  context.default_window_icon = icon;
  context.identity = std::move(app->identity);
  // Must be asked before the next line moves the map away.
  context.app_commands_checked = manifests.contains(std::string(kAppManifestKey));
  context.manifests = std::move(manifests);
  context.access = std::move(*access);
  // Reads the flag from the context because the settings in app have already been moved from.
  if (context.settings.inject_global_api) context.global_scripts = {appframe::global_api_script()};
  return context;
}

}  // namespace kavro::config
