/*
 * Builds the application, runs its GTK main loop and carries events from any thread to the pages.
 * AppBuilder::build fills one shared AppCore, which Application and every App handle then point
 * to; its mutex guards the window map and the managed state. Work from other threads is posted to
 * the main thread, where event delivery and exit requests take effect. Application::run never
 * returns: once the loop ends it destroys the open windows and leaves the process with the stored
 * code.
 */
#include "appframe/app.h"

#include <cstdio>
#include <cstdlib>

#include <unistd.h>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "app_core.h"
#include "asset_scheme.h"
#include "bridge.h"
#include "events.h"
#include "main_thread.h"
#include "session_bus.h"
#include "texts.h"
#include "window_core.h"

namespace appframe {

extern const std::string_view kGlobalApiScript;

std::string_view global_api_script() {
  return kGlobalApiScript;
}
std::string_view appframe_version() {
  return "1.0.0";
}

// The lock covers just the lookup. The returned pointer keeps the WindowCore in memory even if the
// map drops it later, so callers still have to look at alive.
std::shared_ptr<WindowCore> AppCore::find_window(std::string_view label) {
  std::lock_guard lock(mu);
  auto it = windows.find(label);
  return it == windows.end() ? nullptr : it->second;
}

void quit_main_loop(AppCore& core) {
  // gtk_main_quit needs a running loop. Clearing the flag first turns a second call into a no-op.
  if (!core.running) return;
  core.running = false;
  gtk_main_quit();
}

namespace detail {

// Accepts ASCII letters, digits and "-/:_" only: "job:done/1" passes, while "job.done" and the
// empty name fail.
bool valid_event_name(std::string_view name) {
  if (name.empty()) return false;
  for (char c : name) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '-' || c == '/' || c == ':' || c == '_';
    if (!ok) return false;
  }
  return true;
}

Result<void> emit_event(const std::shared_ptr<AppCore>& app, std::string_view label,
                        std::string_view event, const nlohmann::json& payload) {
  return emit_event_text(app, label, event, event_payload_text(payload));
}

// An empty label means every window. Failure covers a bad name, an unknown label or a loop that
// has gone; a page without a listener for the event is skipped and still counts as success.
Result<void> emit_event_text(const std::shared_ptr<AppCore>& app, std::string_view label,
                             std::string_view event, std::string payload_json) {
  if (!valid_event_name(event)) return fail("invalid event name \"" + std::string(event) + "\"");
  if (!label.empty() && !app->find_window(label)) {
    return fail("no window labelled \"" + std::string(label) + "\"");
  }
  // Owns copies of the label, event and payload, because a posted call may run after the caller's
  // string views have expired.
  auto deliver = [app, label = std::string(label), event = std::string(event),
                  payload = std::move(payload_json)] {
    // Collects the targets under the lock and delivers after releasing it, so mu is not held
    // during delivery; the shared pointers keep each target in memory meanwhile.
    std::vector<std::shared_ptr<WindowCore>> targets;
    {
      std::lock_guard lock(app->mu);
      for (auto& [l, w] : app->windows) {
        if (label.empty() || l == label) targets.push_back(w);
      }
    }
    for (auto& w : targets) {
      // Tested at delivery time, since a window found earlier may have closed before a posted call
      // runs.
      if (w->alive && w->view && w->page_listeners.contains(event)) {
        deliver_event_text(*w, event, payload);
      }
    }
  };
  if (on_main_thread()) {
    deliver();
    return {};
  }
  // Success here means the delivery was queued, not that a page has received it.
  if (!post_to_main(std::move(deliver))) return fail(texts::loop_gone());
  return {};
}

}  // namespace detail

App::App(std::shared_ptr<AppCore> core) : core_(std::move(core)) {}

std::optional<Window> App::window(std::string_view label) const {
  auto core = core_->find_window(label);
  if (!core || !core->alive) return std::nullopt;
  return Window(std::move(core));
}

std::vector<Window> App::windows() const {
  std::vector<Window> out;
  std::lock_guard lock(core_->mu);
  for (auto& [label, w] : core_->windows) {
    if (w->alive) out.emplace_back(w);
  }
  return out;
}

const AppContext& App::context() const {
  return core_->context;
}

Result<void> App::emit(std::string_view event, const nlohmann::json& payload) const {
  return detail::emit_event(core_, {}, event, payload);
}

Result<void> App::emit_json_text(std::string_view event, std::string payload_json) const {
  // Parsed only to validate: the original text is what travels on, which preserves its key order.
  if (!nlohmann::json::accept(payload_json)) return fail("event payload is not JSON");
  return detail::emit_event_text(core_, {}, event, std::move(payload_json));
}

Result<void> App::emit_to(std::string_view label, std::string_view event,
                          const nlohmann::json& payload) const {
  // Refused here because the shared emit path reads an empty label as "all windows" and would
  // broadcast the event.
  if (label.empty()) return fail("no window labelled \"\"");
  return detail::emit_event(core_, label, event, payload);
}

bool App::manage_any(std::type_index type, std::shared_ptr<void> value) const {
  std::lock_guard lock(core_->mu);
  // emplace never replaces: a second value of the same type is dropped, the first stays and the
  // result is false.
  return core_->state.emplace(type, std::move(value)).second;
}

std::shared_ptr<void> App::state_any(std::type_index type) const {
  std::lock_guard lock(core_->mu);
  auto it = core_->state.find(type);
  // A type that was never managed yields null. The cast back in state<T>() is valid because the
  // key is the type the value was stored under.
  return it == core_->state.end() ? nullptr : it->second;
}

Result<void> App::request_exit(int code) const {
  auto core = core_;
  // The exit fields are written inside the posted call, along with the quit, so the code is in
  // place before run() reads it after the loop.
  bool posted = detail::post_to_main([core, code] {
    core->exit_code = code;
    core->exit_requested = true;
    quit_main_loop(*core);
  });
  if (!posted) return fail(texts::loop_gone());
  return {};
}

[[noreturn]] void App::exit_now(int code) const {
  // Other threads may still run: no static destructors, only the streams flushed.
  std::fflush(nullptr);
  _exit(code);
}

Application::Application(std::shared_ptr<AppCore> core) : core_(std::move(core)) {}

App Application::handle() const {
  return App(core_);
}

[[noreturn]] void Application::run() {
  detail::main_loop_started();
  core_->running = true;
  // The idle source needs its own heap-held reference; the destroy callback passed below deletes
  // it when the source is removed.
  auto* core = new std::shared_ptr<AppCore>(core_);
  g_idle_add_full(
      G_PRIORITY_HIGH,
      [](gpointer data) -> gboolean {
        auto& app = *static_cast<std::shared_ptr<AppCore>*>(data);
        if (app->setup) {
          Result<void> r = app->setup(App(app));
          if (!r) {
            std::fprintf(stderr, "error while running the application: setup failed: %s\n",
                         r.error().message.c_str());
            std::abort();
          }
        }
        // Removes the source after one call, which is what makes setup run only once.
        return G_SOURCE_REMOVE;
      },
      core, [](gpointer data) { delete static_cast<std::shared_ptr<AppCore>*>(data); });
  gtk_main();

  // Cleared before the windows are destroyed, so a quit_main_loop call made during their
  // destruction does not reach gtk_main_quit without a loop.
  core_->running = false;
  detail::main_loop_ended();
  // Windows still open go first, so their web processes see the end of their views.
  for (Window& w : handle().windows()) {
    w.with_gtk_window([](GtkWindow* gw) { gtk_widget_destroy(GTK_WIDGET(gw)); });
  }
  handle().exit_now(core_->exit_code);
}

AppBuilder& AppBuilder::invoke_handler(CommandHandler handler) {
  handler_ = std::move(handler);
  return *this;
}

AppBuilder& AppBuilder::setup(SetupStep step) {
  setup_ = std::move(step);
  return *this;
}

namespace {

// The identifier becomes one path component under the data and cache directories; "a/b" or ".."
// would lead to a different place.
bool usable_directory_name(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
         name.find('\0') == std::string::npos;
}

void set_default_icon(const Icon& icon) {
  // The byte count must match exactly, for example 4096 for a 32 by 32 icon. Otherwise no default
  // icon is set and build carries on.
  if (icon.width <= 0 || icon.height <= 0 ||
      icon.rgba.size() != static_cast<std::size_t>(icon.width) * icon.height * 4) {
    return;
  }
  // Wraps the pixels without copying them, hence the need for static storage.
  g_autoptr(GBytes) bytes = g_bytes_new_static(icon.rgba.data(), icon.rgba.size());
  g_autoptr(GdkPixbuf) pixbuf = gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8,
                                                          icon.width, icon.height, icon.width * 4);
  gtk_window_set_default_icon(pixbuf);
}

}  // namespace

void prepare_process_environment() {
  detail::settle_session_bus_address();
}

// Steps run in a fixed order: identifier check, environment, GTK, then the core and its web
// context. The handler and setup step are moved out of the builder, so a later build on it would
// not have them.
Result<Application> AppBuilder::build(AppContext context) {
  if (!usable_directory_name(context.settings.identifier)) {
    return fail("the application identifier \"" + context.settings.identifier +
                "\" cannot name a data directory");
  }
  // Before GTK starts threads or WebKit launches a sandboxed web process with the address.
  prepare_process_environment();
  if (!gtk_init_check(nullptr, nullptr)) {
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if ((!display || !*display) && (!wayland || !*wayland)) {
      return fail("GTK could not be initialised: no display (DISPLAY is not set)");
    }
    // At least one of the two variables is non-empty here, so the fallback to wayland is never
    // null.
    return fail(std::string("GTK could not be initialised: cannot open display ") +
                (display && *display ? display : wayland));
  }
  detail::adopt_main_thread();

  auto core = std::make_shared<AppCore>();
  core->self = core;
  core->context = std::move(context);
  core->handler = std::move(handler_);
  core->setup = std::move(setup_);

  // One store of cookies and page data for every window of the process.
  const std::string& id = core->context.settings.identifier;
  g_autofree char* data_dir = g_build_filename(g_get_user_data_dir(), id.c_str(), nullptr);
  g_autofree char* cache_dir = g_build_filename(g_get_user_cache_dir(), id.c_str(), nullptr);
  // Mode 0700 limits newly created directories to the owner; a directory that already exists
  // counts as success.
  if (g_mkdir_with_parents(data_dir, 0700) != 0) {
    return fail(std::string("cannot create the web-view data directory ") + data_dir);
  }
  core->data_manager = webkit_website_data_manager_new("base-data-directory", data_dir,
                                                       "base-cache-directory", cache_dir, nullptr);
  g_autofree char* cookie_file = g_build_filename(data_dir, "cookies.sqlite", nullptr);
  webkit_cookie_manager_set_persistent_storage(
      webkit_website_data_manager_get_cookie_manager(core->data_manager), cookie_file,
      WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
  core->web_context = webkit_web_context_new_with_website_data_manager(core->data_manager);
  // WebKit requires this setting before the context starts its first web process.
  webkit_web_context_set_sandbox_enabled(core->web_context, TRUE);
  // Passes a pointer into the core, so the asset table must stay in place while pages are served.
  detail::register_asset_scheme(core->web_context, &core->context.assets);
  set_default_icon(core->context.default_window_icon);

  for (auto make :
       {detail::path_plugin, detail::event_plugin, detail::window_plugin, detail::webview_plugin,
        detail::app_plugin, detail::resources_plugin, detail::image_plugin, detail::menu_plugin}) {
    core->plugins.add(make());
  }
  return Application(std::move(core));
}

}  // namespace appframe
