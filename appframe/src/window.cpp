/*
 * Builds top-level GTK windows holding one web view each, and carries out operations on them for
 * callers on other threads too. A builder collects options, checks them, reserves the label and
 * hops to the main thread, where the widgets are made and a shared WindowCore enters the app's
 * table. Window handles share that core, and the methods that touch widgets go through
 * on_live_window, which checks on the main thread that the window still exists. Destruction clears
 * the core's pointers, removes it from the table and ends the main loop after the last window.
 */
#include "appframe/window.h"

#include <algorithm>
#include <cmath>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "app_core.h"
#include "appframe/app.h"
#include "appframe/shown_address.h"
#include "asset_scheme.h"
#include "bridge.h"
#include "labels.h"
#include "main_thread.h"
#include "texts.h"
#include "window_core.h"

namespace appframe {

namespace {

// What a builder has gathered, with the defaults for options never set. Sizes are in logical
// pixels and are checked in build, not when they are set.
struct WindowSpec {
  App app{nullptr};
  std::string label;
  WindowContent content;
  std::string title;
  std::optional<std::pair<double, double>> size;
  std::optional<std::pair<double, double>> min_size;
  bool maximized = false;
  bool focused = true;
  bool visible = true;
  bool decorations = true;
  bool drag_drop = true;
  std::vector<std::string> scripts;
};

}  // namespace

// Deriving from WindowSpec lets the free function build_on_main take the options without naming
// the nested type.
struct WindowBuilder::Options : WindowSpec {};

namespace {

using CorePtr = std::shared_ptr<WindowCore>;

// Runs op on the main thread against a live window, handing its result back.
template <class T, class Op>
Result<T> on_live_window(const CorePtr& core, Op op) {
  // Starts as the error and is replaced only if op runs. Liveness is checked on the main thread,
  // where on_destroy clears it, so the window cannot vanish between check and use. The lambda
  // writes to locals by reference, so the hop must be finished with it before it returns.
  Result<T> result = fail(texts::window_gone(core->label));
  auto hop = run_on_main_thread([&] {
    if (core->alive && core->window) result = op(*core);
  });
  if (!hop) return std::unexpected(hop.error());
  return result;
}

// NaN and infinities are refused first, and the upper bound keeps the later rounding within int.
// The test comes before rounding, so 0.9 is refused although it would round to 1.
bool valid_inner_size(double width, double height) {
  return std::isfinite(width) && std::isfinite(height) && width >= 1 && height >= 1 &&
         width <= 1e5 && height <= 1e5;
}

void notify(WindowCore& core, WindowEvent event) {
  // A listener may add listeners; walk a copy.
  auto listeners = core.listeners;
  for (auto& l : listeners) l(event);
}

gboolean on_focus_in(GtkWidget*, GdkEvent*, gpointer data) {
  if (auto core = static_cast<std::weak_ptr<WindowCore>*>(data)->lock()) {
    notify(*core, WindowEvent::FocusGained);
  }
  // FALSE lets GTK's own focus handling go on after the listeners.
  return FALSE;
}

gboolean on_focus_out(GtkWidget*, GdkEvent*, gpointer data) {
  if (auto core = static_cast<std::weak_ptr<WindowCore>*>(data)->lock()) {
    notify(*core, WindowEvent::FocusLost);
  }
  return FALSE;
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  // Only a commit replaces the document. A load that has merely started may still fail and leave
  // the old page, with its listeners, on screen.
  if (event != WEBKIT_LOAD_COMMITTED) return;
  if (auto core = static_cast<std::weak_ptr<WindowCore>*>(data)->lock()) {
    core->page_listeners.clear();  // a new document has registered nothing yet
    core->listeners_document.clear();
  }
}

void on_destroy(GtkWidget*, gpointer data) {
  auto core = static_cast<std::weak_ptr<WindowCore>*>(data)->lock();
  if (!core) return;
  // Handles may outlive the widgets. Marking the core dead before the listeners run means an
  // operation on this window gets the window-gone error instead of a stale pointer.
  core->alive = false;
  core->window = nullptr;
  core->view = nullptr;
  core->page_listeners.clear();
  auto app = core->app.lock();
  bool last = false;
  if (app) {
    std::lock_guard lock(app->mu);
    app->windows.erase(core->label);
    // Reserved labels count as windows, so one still being built keeps the application running.
    last = app->windows.empty() && app->reserved_labels.empty();
  }
  // The app's lock is released by now, so a listener may call code that takes it. Clearing the
  // list afterwards drops what the listeners captured; one holding a Window of this same core
  // would otherwise keep it alive for good.
  notify(*core, WindowEvent::Destroyed);
  core->listeners.clear();
  if (app && last && app->running) quit_main_loop(*app);
}

// Gives each handler its own weak pointer on the heap, which GLib deletes through the closure
// notify when the connection goes away. A strong pointer would keep the core alive as long as the
// widget stays connected.
template <class Fn>
void connect(gpointer instance, const char* signal, Fn fn, const CorePtr& core) {
  g_signal_connect_data(
      instance, signal, G_CALLBACK(fn), new std::weak_ptr<WindowCore>(core),
      [](gpointer data, GClosure*) { delete static_cast<std::weak_ptr<WindowCore>*>(data); },
      GConnectFlags(0));
}

void add_main_world_script(WebKitUserContentManager* ucm, const std::string& source) {
  // Runs in the top frame only, before the page's own scripts. The manager takes its own
  // reference, so the local one can be released.
  g_autoptr(WebKitUserScript) script =
      webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(ucm, script);
}

// Files dropped on a window whose drag-and-drop the layer handles are offered to the page
// as an event with their paths instead of being opened by the web view.
void on_drag_data(GtkWidget* widget, GdkDragContext* context, gint, gint, GtkSelectionData* data,
                  guint, guint time, gpointer user) {
  g_auto(GStrv) uris = gtk_selection_data_get_uris(data);
  if (!uris) return;
  nlohmann::json paths = nlohmann::json::array();
  for (char** uri = uris; *uri; ++uri) {
    g_autofree char* path = g_filename_from_uri(*uri, nullptr, nullptr);
    if (path) paths.push_back(path);
  }
  if (paths.empty()) return;  // not a file drop: the page handles it
  // This handler runs before the web view's own, and stopping the emission keeps that one from
  // opening the file. Nobody else then ends the drag, so it is finished here, with FALSE so that
  // the source does not delete its data.
  g_signal_stop_emission_by_name(widget, "drag-data-received");
  gtk_drag_finish(context, TRUE, FALSE, time);
  if (auto core = static_cast<std::weak_ptr<WindowCore>*>(user)->lock()) {
    // A page that has not registered for the event gets none, but the drop is used up all the
    // same.
    if (core->view && core->page_listeners.contains("appframe://drag-drop")) {
      detail::deliver_event(*core, "appframe://drag-drop", {{"paths", paths}});
    }
  }
}

// Must run on the main thread with the label already reserved. The one failure, a remote address
// that does not parse, comes before any widget exists, so there is nothing to undo here; build
// gives the label back.
Result<Window> build_on_main(const std::shared_ptr<AppCore>& app, const WindowSpec& o) {
  std::string address;
  if (o.content.kind == WindowContent::Kind::Remote) {
    auto url = weburl::parse(o.content.location);
    if (!url) return fail("window " + o.label + ": invalid address " + o.content.location);
    address = url->href();
  } else {
    address = detail::asset_url(o.content.location);
  }

  auto core = std::make_shared<WindowCore>();
  core->label = o.label;
  core->app = app;
  // Lets code that is handed only a WindowCore& get an owning or weak pointer to it, as close
  // does.
  core->self = core;

  g_autoptr(WebKitUserContentManager) ucm = webkit_user_content_manager_new();
  if (app->context.settings.inject_global_api) {
    detail::attach_bridge(ucm, core);
    for (std::string_view s : app->context.global_scripts)
      add_main_world_script(ucm, std::string(s));
  }
  // The window's own scripts are added after the global ones, and also when the global API is
  // switched off.
  for (const auto& s : o.scripts) add_main_world_script(ucm, s);

  // Both properties can only be set at construction, so the scripts' manager has to exist before
  // the view. The web context belongs to the app and is shared by its windows.
  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", app->web_context,
                                            "user-content-manager", ucm, nullptr));
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  core->window = GTK_WINDOW(window);
  core->view = view;

  gtk_window_set_title(core->window, o.title.c_str());
  if (o.size) {
    // GTK takes whole logical pixels; 800.5 becomes 801.
    gtk_window_set_default_size(core->window, static_cast<int>(std::lround(o.size->first)),
                                static_cast<int>(std::lround(o.size->second)));
  }
  if (o.min_size) {
    GdkGeometry hints{};
    hints.min_width = static_cast<int>(std::lround(o.min_size->first));
    hints.min_height = static_cast<int>(std::lround(o.min_size->second));
    gtk_window_set_geometry_hints(core->window, nullptr, &hints, GDK_HINT_MIN_SIZE);
    // Remembered in rounded form for center_for_inner_size, which must know the size GTK will hold
    // the window to.
    core->min_inner_size = {hints.min_width, hints.min_height};
  }
  gtk_window_set_decorated(core->window, o.decorations);
  if (o.maximized) gtk_window_maximize(core->window);
  gtk_window_set_focus_on_map(core->window, o.focused);

  // Handlers are connected before the load starts, so the first load's signals are not missed.
  connect(window, "destroy", on_destroy, core);
  connect(window, "focus-in-event", on_focus_in, core);
  connect(window, "focus-out-event", on_focus_out, core);
  connect(view, "load-changed", on_load_changed, core);
  track_shown_address(view);
  if (o.drag_drop) connect(view, "drag-data-received", on_drag_data, core);

  {
    // The reservation turns into a table entry under one lock, so there is no moment at which
    // another build could take the label.
    std::lock_guard lock(app->mu);
    app->reserved_labels.erase(o.label);
    app->windows.emplace(o.label, core);
  }
  webkit_web_view_load_uri(view, address.c_str());
  // The view is shown even in a hidden window, because a later show() shows only the window
  // itself.
  gtk_widget_show(GTK_WIDGET(view));
  if (o.visible) {
    gtk_widget_show(window);
    if (o.focused) {
      gtk_window_present(core->window);
      gtk_widget_grab_focus(GTK_WIDGET(view));
    }
  }
  return Window(core);
}

}  // namespace

WindowBuilder::WindowBuilder(App app, std::string label, WindowContent content)
    : options_(std::make_shared<Options>()) {
  options_->app = std::move(app);
  options_->label = std::move(label);
  options_->content = std::move(content);
}

WindowBuilder& WindowBuilder::title(std::string title) {
  options_->title = std::move(title);
  return *this;
}
WindowBuilder& WindowBuilder::inner_size(double width, double height) {
  options_->size = {width, height};
  return *this;
}
WindowBuilder& WindowBuilder::min_inner_size(double width, double height) {
  options_->min_size = {width, height};
  return *this;
}
WindowBuilder& WindowBuilder::maximized(bool on) {
  options_->maximized = on;
  return *this;
}
WindowBuilder& WindowBuilder::focused(bool on) {
  options_->focused = on;
  return *this;
}
WindowBuilder& WindowBuilder::visible(bool on) {
  options_->visible = on;
  return *this;
}
WindowBuilder& WindowBuilder::decorations(bool on) {
  options_->decorations = on;
  return *this;
}
WindowBuilder& WindowBuilder::initialization_script(std::string script) {
  // Each call adds a script; they are handed to the page in the order given.
  options_->scripts.push_back(std::move(script));
  return *this;
}
WindowBuilder& WindowBuilder::drag_drop_handling(bool on) {
  options_->drag_drop = on;
  return *this;
}

// Label and sizes are checked on the calling thread, the address only in build_on_main. On failure
// no window exists and the label is free again.
Result<Window> WindowBuilder::build() {
  const Options& o = *options_;
  if (!detail::valid_window_label(o.label)) {
    return fail("invalid window label \"" + o.label +
                "\": use 1 to 128 characters of A-Z, a-z, 0-9 and -/:_");
  }
  auto sizes_ok = [](const std::optional<std::pair<double, double>>& s) {
    return !s || valid_inner_size(s->first, s->second);
  };
  if (!sizes_ok(o.size) || !sizes_ok(o.min_size)) {
    return fail("window " + o.label + ": invalid size");
  }
  std::shared_ptr<AppCore> app = o.app.core();
  {
    std::lock_guard lock(app->mu);
    if (app->windows.contains(o.label) || app->reserved_labels.contains(o.label)) {
      return fail("a window labelled \"" + o.label + "\" already exists");
    }
    // Checking and reserving under one lock means that of two threads building the same label, the
    // second is refused. The lock is released before the hop, since build_on_main takes it too.
    app->reserved_labels.insert(o.label);
  }
  Result<Window> result = fail(texts::loop_gone());
  auto hop = run_on_main_thread([&] { result = build_on_main(app, o); });
  // build_on_main turns the reservation into an entry only when it succeeds. Without this step a
  // failed build would leave the label refused from then on.
  if (!hop || !result) {
    std::lock_guard lock(app->mu);
    app->reserved_labels.erase(o.label);
  }
  if (!hop) return std::unexpected(hop.error());
  return result;
}

Window::Window(std::shared_ptr<WindowCore> core) : core_(std::move(core)) {}

const std::string& Window::label() const {
  return core_->label;
}
bool Window::alive() const {
  // The answer can be out of date by the time the caller uses it, so operations check again on the
  // main thread.
  return core_->alive;
}

Result<void> Window::show() {
  return on_live_window<void>(core_, [](WindowCore& w) -> Result<void> {
    gtk_widget_show(GTK_WIDGET(w.window));
    return {};
  });
}

Result<void> Window::hide() {
  return on_live_window<void>(core_, [](WindowCore& w) -> Result<void> {
    gtk_widget_hide(GTK_WIDGET(w.window));
    return {};
  });
}

Result<void> Window::focus() {
  return on_live_window<void>(core_, [](WindowCore& w) -> Result<void> {
    // Presenting also shows a hidden window. The view then takes the focus, so that keys reach the
    // page.
    gtk_window_present(w.window);
    gtk_widget_grab_focus(GTK_WIDGET(w.view));
    return {};
  });
}

Result<void> Window::close() {
  // Deferred to the loop: the caller may be a command of this very web view, which must
  // not be torn down under its own message callback.
  return on_live_window<void>(core_, [](WindowCore& w) -> Result<void> {
    // Success means that the close is queued, not that the window is gone. The callback checks
    // again because the window may be destroyed in between, and the destroy notify frees the weak
    // pointer whether or not the callback ran.
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
          auto* weak = static_cast<std::weak_ptr<WindowCore>*>(data);
          if (auto core = weak->lock(); core && core->alive && core->window) {
            gtk_window_close(core->window);
          }
          return G_SOURCE_REMOVE;
        },
        new std::weak_ptr<WindowCore>(w.self),
        [](gpointer data) { delete static_cast<std::weak_ptr<WindowCore>*>(data); });
    return {};
  });
}

Result<void> Window::set_decorations(bool on) {
  return on_live_window<void>(core_, [on](WindowCore& w) -> Result<void> {
    gtk_window_set_decorated(w.window, on);
    return {};
  });
}

Result<void> Window::maximize() {
  return on_live_window<void>(core_, [](WindowCore& w) -> Result<void> {
    gtk_window_maximize(w.window);
    return {};
  });
}

Result<void> Window::unmaximize() {
  return on_live_window<void>(core_, [](WindowCore& w) -> Result<void> {
    gtk_window_unmaximize(w.window);
    return {};
  });
}

Result<void> Window::set_fullscreen(bool on) {
  return on_live_window<void>(core_, [on](WindowCore& w) -> Result<void> {
    if (on) {
      gtk_window_fullscreen(w.window);
    } else {
      gtk_window_unfullscreen(w.window);
    }
    return {};
  });
}

Result<void> Window::set_inner_size(double width, double height) {
  // Checked before the hop, so a bad size is refused without involving the main thread.
  if (!valid_inner_size(width, height)) return fail("window " + core_->label + ": invalid size");
  return on_live_window<void>(core_, [width, height](WindowCore& w) -> Result<void> {
    gtk_window_resize(w.window, static_cast<int>(std::lround(width)),
                      static_cast<int>(std::lround(height)));
    return {};
  });
}

namespace {

// Moves a window of inner size width x height to the middle of its monitor's work area.
Result<void> move_to_center(WindowCore& w, int width, int height) {
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(w.window));
  GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(w.window));
  // A realized window is centred on the monitor it is on, another one on the primary monitor. When
  // GDK names none, the first monitor is taken.
  GdkMonitor* monitor = gdk_window ? gdk_display_get_monitor_at_window(display, gdk_window)
                                   : gdk_display_get_primary_monitor(display);
  if (!monitor) monitor = gdk_display_get_monitor(display, 0);
  if (!monitor) return fail("window " + w.label + ": no monitor to center on");
  GdkRectangle area;
  gdk_monitor_get_workarea(monitor, &area);
  // The area's origin is added because panels and other monitors shift it. For an area of 1920 x
  // 1050 at 0,30 and a window of 800 x 600 this gives 560,255.
  gtk_window_move(w.window, area.x + (area.width - width) / 2, area.y + (area.height - height) / 2);
  return {};
}

}  // namespace

Result<void> Window::center_for_inner_size(double width, double height) {
  if (!valid_inner_size(width, height)) return fail("window " + core_->label + ": invalid size");
  return on_live_window<void>(core_, [width, height](WindowCore& w) -> Result<void> {
    // The size the window will take: what was asked for, held to the minimum it keeps.
    int w_px = static_cast<int>(std::lround(width)), h_px = static_cast<int>(std::lround(height));
    // Each side is raised on its own: 400 x 300 with a minimum of 600 x 200 is centred as 600 x
    // 300.
    if (w.min_inner_size) {
      w_px = std::max(w_px, w.min_inner_size->first);
      h_px = std::max(h_px, w.min_inner_size->second);
    }
    return move_to_center(w, w_px, h_px);
  });
}

Result<std::string> Window::url() const {
  return on_live_window<std::string>(core_, [](WindowCore& w) -> Result<std::string> {
    // The tracked address is preferred because the view's own one already changes for a load that
    // has not committed.
    if (auto shown = shown_address(w.view)) return std::move(*shown);
    // Nothing committed yet: the page on its way is the only one there is.
    const char* uri = webkit_web_view_get_uri(w.view);
    if (!uri) return fail("window " + w.label + " shows no page");
    return std::string(uri);
  });
}

Result<void> Window::navigate(const std::string& url) {
  auto parsed = weburl::parse(url);
  if (!parsed) return fail("window " + core_->label + ": invalid address " + url);
  // The parser's serialized form is loaded, not the caller's text. Success means that the load was
  // asked for; whether the page arrives is not reported here.
  std::string href = parsed->href();
  return on_live_window<void>(core_, [&href](WindowCore& w) -> Result<void> {
    webkit_web_view_load_uri(w.view, href.c_str());
    return {};
  });
}

Result<void> Window::clear_all_browsing_data() {
  // The data is shared by every window; the clear is asynchronous. Off the main thread the
  // caller waits for it to finish, so what it does next sees the data gone.
  struct Clear {
    bool done = false;
    std::optional<std::string> error;
  };
  // Shared between caller and callback, because on the main thread this method returns before the
  // clear has finished.
  auto clear = std::make_shared<Clear>();
  auto started = on_live_window<void>(core_, [clear](WindowCore& w) -> Result<void> {
    auto app = w.app.lock();
    if (!app || !app->data_manager) return fail(texts::loop_gone());
    // A timespan of 0 clears data of any age.
    webkit_website_data_manager_clear(
        app->data_manager, WEBKIT_WEBSITE_DATA_ALL, 0, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          auto* c = static_cast<std::shared_ptr<Clear>*>(data);
          g_autoptr(GError) error = nullptr;
          webkit_website_data_manager_clear_finish(WEBKIT_WEBSITE_DATA_MANAGER(source), result,
                                                   &error);
          std::optional<std::string> text;
          if (error) text = error->message;
          detail::notify_main_waiters([&] {
            (*c)->error = std::move(text);
            (*c)->done = true;
          });
          // Frees the heap copy of the shared pointer that travelled through the C callback; a
          // waiting caller still holds its own.
          delete c;
        },
        new std::shared_ptr<Clear>(clear));
    return {};
  });
  // Waiting on the main thread would block the very loop that delivers the callback. There the
  // method returns once the clear has started, and its outcome is not passed on.
  if (!started || on_main_thread()) return started;
  if (!detail::wait_until([&] { return clear->done; })) return fail(texts::loop_gone());
  if (clear->error) return fail(*clear->error);
  return {};
}

Result<void> Window::eval(const std::string& script) {
  return on_live_window<void>(core_, [&script](WindowCore& w) -> Result<void> {
    // With no callback given, the script's value and its exceptions are not reported; success
    // means that it was handed to the view.
    webkit_web_view_evaluate_javascript(w.view, script.c_str(), static_cast<gssize>(script.size()),
                                        nullptr, nullptr, nullptr, nullptr, nullptr);
    return {};
  });
}

Result<void> Window::set_title(const std::string& title) {
  return on_live_window<void>(core_, [&title](WindowCore& w) -> Result<void> {
    gtk_window_set_title(w.window, title.c_str());
    return {};
  });
}

Result<void> Window::with_webview(const std::function<void(WebKitWebView*)>& f) const {
  return on_live_window<void>(core_, [&f](WindowCore& w) -> Result<void> {
    // The pointer is only lent: f runs on the main thread and must not keep it, since the view may
    // be destroyed later.
    f(w.view);
    return {};
  });
}

Result<void> Window::with_gtk_window(const std::function<void(GtkWindow*)>& f) const {
  return on_live_window<void>(core_, [&f](WindowCore& w) -> Result<void> {
    f(w.window);
    return {};
  });
}

Result<void> Window::on_event(std::function<void(WindowEvent)> listener) {
  return on_live_window<void>(core_, [&listener](WindowCore& w) -> Result<void> {
    // Added on the main thread, where the window's signals also read the list, so it needs no
    // lock. If the window is gone, the listener is dropped and the error returned.
    w.listeners.push_back(std::move(listener));
    return {};
  });
}

}  // namespace appframe
