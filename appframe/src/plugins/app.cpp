// The app plugin: the application's identity from its description, and listeners for
// application events.
#include <glib.h>

#include "app_core.h"
#include "events.h"
#include "plugins/plugin_support.h"
#include "plugins/registry.h"
#include "texts.h"
#include "window_core.h"

namespace appframe::detail {
namespace {

using nlohmann::json;

std::string semver_text(const SemVer& v) {
  std::string out =
      std::to_string(v.major) + "." + std::to_string(v.minor) + "." + std::to_string(v.patch);
  if (!v.pre_release.empty()) out += "-" + v.pre_release;
  if (!v.build_metadata.empty()) out += "+" + v.build_metadata;
  return out;
}

void version(InvokeMessage& m) {
  const AppContext& c = m.app().context();
  m.resolve(c.settings.version.empty() ? semver_text(c.identity.version) : c.settings.version);
}

void name(InvokeMessage& m) {
  const AppContext& c = m.app().context();
  m.resolve(c.settings.product_name.empty() ? c.identity.name : c.settings.product_name);
}

void identifier(InvokeMessage& m) {
  m.resolve(m.app().context().settings.identifier);
}

void layer_version(InvokeMessage& m) {
  m.resolve(std::string(appframe_version()));
}

// Only a self-mounting image announces itself to the running program; a package manager's
// install does not, so that case is not known.
void bundle_type(InvokeMessage& m) {
  const char* image = g_getenv("APPIMAGE");
  m.resolve(image && *image ? json("appimage") : json(nullptr));
}

void supports_multiple_windows(InvokeMessage& m) {
  m.resolve(true);
}

// Application events reach pages on the event path: a listener registered here is a page
// listener of the calling window, under the event's name and the page's handler id.
Result<std::pair<std::string, std::uint64_t>> listener_args(InvokeMessage& m) {
  auto event = m.required_string("event");
  if (!event) return std::unexpected(event.error());
  if (!valid_event_name(*event)) {
    return fail(texts::invalid_argument(m.command(), "event", "not an event name"));
  }
  auto handler = m.optional_u64("handler");
  if (!handler) return std::unexpected(handler.error());
  if (!*handler) return fail(texts::invalid_argument(m.command(), "handler", "missing"));
  return std::pair{*event, **handler};
}

void register_listener(InvokeMessage& m) {
  auto args = listener_args(m);
  if (!args) return m.reject(args.error().message);
  auto core = m.app().core()->find_window(m.webview_label());
  if (!core) return m.reject(texts::window_gone(m.webview_label()));
  core->callers_listeners()[args->first].insert(args->second);
  m.resolve(args->second);
}

void remove_listener(InvokeMessage& m) {
  auto args = listener_args(m);
  if (!args) return m.reject(args.error().message);
  auto core = m.app().core()->find_window(m.webview_label());
  if (!core) return m.reject(texts::window_gone(m.webview_label()));
  if (!core->caller_owns_listeners()) return m.resolve(nullptr);
  if (auto it = core->page_listeners.find(args->first); it != core->page_listeners.end()) {
    it->second.erase(args->second);
    if (it->second.empty()) core->page_listeners.erase(it);
  }
  m.resolve(nullptr);
}

}  // namespace

Plugin app_plugin() {
  return Plugin{"app",
                {{"version", version},
                 {"name", name},
                 {"identifier", identifier},
                 {"appframe_version", layer_version},
                 {"bundle_type", bundle_type},
                 {"supports_multiple_windows", supports_multiple_windows},
                 {"register_listener", register_listener},
                 {"remove_listener", remove_listener}}};
}

}  // namespace appframe::detail
