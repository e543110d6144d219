// The window plugin: what a page may read about windows and monitors, and the one toggle it
// may flip. Positions and sizes are physical pixels (logical times the scale factor).
#include <gtk/gtk.h>

#include <cctype>

#include "app_core.h"
#include "plugins/plugin_support.h"
#include "plugins/registry.h"
#include "texts.h"
#include "window_core.h"

namespace appframe::detail {
namespace {

using nlohmann::json;

json point(int x, int y) {
  return {{"x", x}, {"y", y}};
}
json extent(int width, int height) {
  return {{"width", width}, {"height", height}};
}

// GTK's whole-number scale factor. A logical width of 800 at factor 2 is reported as 1600.
int scale_of(const WindowCore& w) {
  return gtk_widget_get_scale_factor(GTK_WIDGET(w.window));
}
// Null until the GTK window is realized, so callers need an answer for that case.
GdkWindow* gdk_of(const WindowCore& w) {
  return gtk_widget_get_window(GTK_WIDGET(w.window));
}
GdkDisplay* display_of(const WindowCore& w) {
  return gtk_widget_get_display(GTK_WIDGET(w.window));
}
// An unrealized window has no state bits, so the flag queries built on this answer false for it.
GdkWindowState state_of(const WindowCore& w) {
  GdkWindow* g = gdk_of(w);
  return g ? gdk_window_get_state(g) : GdkWindowState(0);
}

// Describes one monitor for the page, or gives null for a null monitor. GDK reports geometry and
// work area in logical units, so both are multiplied by this monitor's own factor: one at x 1920
// with factor 2 is reported at 3840.
json monitor_json(GdkMonitor* monitor) {
  if (!monitor) return nullptr;
  int s = gdk_monitor_get_scale_factor(monitor);
  GdkRectangle g, work;
  gdk_monitor_get_geometry(monitor, &g);
  gdk_monitor_get_workarea(monitor, &work);
  const char* model = gdk_monitor_get_model(monitor);
  // GDK may know no model name. The page then gets null, since a JSON string cannot be made from a
  // null pointer.
  return {{"name", model ? json(model) : json(nullptr)},
          {"position", point(g.x * s, g.y * s)},
          {"size", extent(g.width * s, g.height * s)},
          {"workArea",
           {{"position", point(work.x * s, work.y * s)},
            {"size", extent(work.width * s, work.height * s)}}},
          {"scaleFactor", s}};
}

// A query on the window the command names (or the caller's), answered with its value.
template <class Query>
PluginCommand query(Query q) {
  // target_window has already rejected the message when it returns null, so there is nothing left
  // to reply. Otherwise w keeps the core alive while q reads it.
  return [q](InvokeMessage& m) {
    auto w = target_window(m);
    if (!w) return;
    m.resolve(q(*w));
  };
}

// The root position of the window's GdkWindow. Before realization there is none, and the position
// GTK holds for the window is used instead.
json inner_position(const WindowCore& w) {
  int x = 0, y = 0, s = scale_of(w);
  if (GdkWindow* g = gdk_of(w)) {
    gdk_window_get_origin(g, &x, &y);
  } else {
    gtk_window_get_position(w.window, &x, &y);
  }
  return point(x * s, y * s);
}

// Frame extents take in the window manager's title bar and borders, so this can lie above and to
// the left of inner_position.
json outer_position(const WindowCore& w) {
  int s = scale_of(w);
  if (GdkWindow* g = gdk_of(w)) {
    GdkRectangle frame;
    gdk_window_get_frame_extents(g, &frame);
    return point(frame.x * s, frame.y * s);
  }
  int x = 0, y = 0;
  gtk_window_get_position(w.window, &x, &y);
  return point(x * s, y * s);
}

json inner_size(const WindowCore& w) {
  int width = 0, height = 0, s = scale_of(w);
  gtk_window_get_size(w.window, &width, &height);
  return extent(width * s, height * s);
}

// Without a GdkWindow there is no frame to measure, so the inner size stands in for the outer one.
json outer_size(const WindowCore& w) {
  int s = scale_of(w);
  if (GdkWindow* g = gdk_of(w)) {
    GdkRectangle frame;
    gdk_window_get_frame_extents(g, &frame);
    return extent(frame.width * s, frame.height * s);
  }
  return inner_size(w);
}

// Null before realization, when the window is not on a monitor yet.
json current_monitor(const WindowCore& w) {
  GdkWindow* g = gdk_of(w);
  return g ? monitor_json(gdk_display_get_monitor_at_window(display_of(w), g)) : json(nullptr);
}

// GDK may name no primary monitor; monitor_json turns that into null.
json primary_monitor(const WindowCore& w) {
  return monitor_json(gdk_display_get_primary_monitor(display_of(w)));
}

json available_monitors(const WindowCore& w) {
  GdkDisplay* display = display_of(w);
  json out = json::array();
  for (int i = 0, n = gdk_display_get_n_monitors(display); i < n; ++i) {
    out.push_back(monitor_json(gdk_display_get_monitor(display, i)));
  }
  return out;
}

// Null when the display has no seat or the seat has no pointer. The root position is scaled by the
// factor of the window asked about.
json cursor_position(const WindowCore& w) {
  GdkSeat* seat = gdk_display_get_default_seat(display_of(w));
  GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
  if (!pointer) return nullptr;
  int x = 0, y = 0, s = scale_of(w);
  gdk_device_get_position(pointer, nullptr, &x, &y);
  return point(x * s, y * s);
}

// The desktop's colour preference: 1 dark, 2 light, 0 none. Asked only on an existing
// session bus, so no bus is ever started for it, and only briefly, so a hung desktop
// service cannot hold the page's window for long.
unsigned portal_color_scheme() {
  const char* address = g_getenv("DBUS_SESSION_BUS_ADDRESS");
  if (!address || !*address) return 0;
  g_autoptr(GDBusConnection) bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (!bus) return 0;
  // Failure and the 300 millisecond timeout both leave reply null, which counts as no preference.
  g_autoptr(GVariant) reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop",
      "org.freedesktop.portal.Settings", "Read",
      g_variant_new("(ss)", "org.freedesktop.appearance", "color-scheme"), nullptr,
      G_DBUS_CALL_FLAGS_NO_AUTO_START, 300, nullptr, nullptr);
  if (!reply) return 0;
  g_autoptr(GVariant) value = g_variant_get_child_value(reply, 0);
  // The answer comes wrapped in one or two variants, depending on the desktop's version.
  while (value && g_variant_is_of_type(value, G_VARIANT_TYPE_VARIANT)) {
    // g_variant_get_variant returns a new reference, so the wrapper is released by hand before
    // value moves inward. The automatic cleanup then releases only the innermost value.
    GVariant* inner = g_variant_get_variant(value);
    g_variant_unref(value);
    value = inner;
  }
  // g_variant_get_uint32 may only be called on that type, so an answer of another type counts as
  // no preference.
  if (!value || !g_variant_is_of_type(value, G_VARIANT_TYPE_UINT32)) return 0;
  return g_variant_get_uint32(value);
}

// The desktop's preference wins when it is 1 or 2. For other answers GTK's settings decide: either
// the prefer-dark flag or a theme name with a dark ending is enough.
json theme(const WindowCore& w) {
  switch (portal_color_scheme()) {
    case 1:
      return "dark";
    case 2:
      return "light";
    default:
      break;
  }
  GtkSettings* settings = gtk_settings_get_for_screen(gtk_widget_get_screen(GTK_WIDGET(w.window)));
  gboolean prefer_dark = FALSE;
  g_autofree char* name = nullptr;
  // g_object_get hands out a copy of the theme name, which g_autofree releases. The null check
  // below covers a setting without a name.
  g_object_get(settings, "gtk-application-prefer-dark-theme", &prefer_dark, "gtk-theme-name", &name,
               nullptr);
  std::string lower = name ? name : "";
  // tolower is undefined for negative values other than EOF, hence the cast for bytes above 127.
  // Lowering lets "Adwaita-Dark" match the "-dark" ending.
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  bool dark = prefer_dark || lower.ends_with("-dark") || lower.ends_with(":dark");
  return dark ? "dark" : "light";
}

void get_all_windows(InvokeMessage& m) {
  json labels = json::array();
  for (const Window& w : m.app().windows()) labels.push_back(w.label());
  m.resolve(std::move(labels));
}

// Finds the monitor holding a point given in physical pixels. Each argument is checked twice: the
// outer result carries an error in the argument, the inner optional is empty when it is absent.
// The target window only supplies the display.
void monitor_from_point(InvokeMessage& m) {
  auto x = m.optional_double("x");
  if (!x) return m.reject(x.error().message);
  auto y = m.optional_double("y");
  if (!y) return m.reject(y.error().message);
  if (!*x) return m.reject(texts::invalid_argument(m.command(), "x", "missing"));
  if (!*y) return m.reject(texts::invalid_argument(m.command(), "y", "missing"));
  auto w = target_window(m);
  if (!w) return;
  GdkDisplay* display = display_of(*w);
  for (int i = 0, n = gdk_display_get_n_monitors(display); i < n; ++i) {
    GdkMonitor* monitor = gdk_display_get_monitor(display, i);
    int s = gdk_monitor_get_scale_factor(monitor);
    GdkRectangle g;
    gdk_monitor_get_geometry(monitor, &g);
    // The left and top edges belong to the monitor, the right and bottom ones do not. With two
    // 1920 wide monitors side by side at factor 1, x 1919.5 is on the first and x 1920 on the
    // second, never on both.
    if (**x >= g.x * s && **x < (g.x + g.width) * s && **y >= g.y * s &&
        **y < (g.y + g.height) * s) {
      return m.resolve(monitor_json(monitor));
    }
  }
  // A point outside the monitors is no error; the page gets null.
  m.resolve(nullptr);
}

// A window that cannot be resized is left as it is, and the command still resolves. The window
// manager carries out the change later, so is_maximized may give the old answer right after this
// reply.
void internal_toggle_maximize(InvokeMessage& m) {
  auto w = target_window(m);
  if (!w) return;
  if (gtk_window_get_resizable(w->window)) {
    if (gtk_window_is_maximized(w->window)) {
      gtk_window_unmaximize(w->window);
    } else {
      gtk_window_maximize(w->window);
    }
  }
  m.resolve(nullptr);
}

}  // namespace

Plugin window_plugin() {
  // The flag is captured by value because the handler outlives this function. Several bits may be
  // set at once, so the state is masked rather than compared.
  auto state_flag = [](GdkWindowState flag) {
    return query([flag](const WindowCore& w) { return json((state_of(w) & flag) != 0); });
  };
  // No platform of ours has activities or scenes: both answer null.
  auto none = query([](const WindowCore&) { return json(nullptr); });
  return Plugin{"window",
                {
                    {"get_all_windows", get_all_windows},
                    {"scale_factor", query([](const WindowCore& w) { return json(scale_of(w)); })},
                    {"inner_position", query(inner_position)},
                    {"outer_position", query(outer_position)},
                    {"inner_size", query(inner_size)},
                    {"outer_size", query(outer_size)},
                    {"is_fullscreen", state_flag(GDK_WINDOW_STATE_FULLSCREEN)},
                    {"is_minimized", state_flag(GDK_WINDOW_STATE_ICONIFIED)},
                    {"is_maximized", query([](const WindowCore& w) {
                       // gboolean is an int. Without the conversion to bool the page would get 0
                       // or 1 instead of false or true, here and in the entries below.
                       return json(bool(gtk_window_is_maximized(w.window)));
                     })},
                    {"is_focused", query([](const WindowCore& w) {
                       return json(bool(gtk_window_is_active(w.window)));
                     })},
                    {"is_decorated", query([](const WindowCore& w) {
                       return json(bool(gtk_window_get_decorated(w.window)));
                     })},
                    {"is_resizable", query([](const WindowCore& w) {
                       return json(bool(gtk_window_get_resizable(w.window)));
                     })},
                    // GTK has no separate switch: a window that can be resized can be maximised.
                    {"is_maximizable", query([](const WindowCore& w) {
                       return json(bool(gtk_window_get_resizable(w.window)));
                     })},
                    {"is_minimizable", query([](const WindowCore&) { return json(true); })},
                    {"is_closable", query([](const WindowCore& w) {
                       return json(bool(gtk_window_get_deletable(w.window)));
                     })},
                    {"is_visible", query([](const WindowCore& w) {
                       return json(bool(gtk_widget_get_visible(GTK_WIDGET(w.window))));
                     })},
                    {"is_enabled", query([](const WindowCore& w) {
                       return json(bool(gtk_widget_get_sensitive(GTK_WIDGET(w.window))));
                     })},
                    {"title", query([](const WindowCore& w) {
                       const char* t = gtk_window_get_title(w.window);
                       // GTK gives null for a window that never had a title; the page gets an
                       // empty string.
                       return json(t ? t : "");
                     })},
                    {"current_monitor", query(current_monitor)},
                    {"primary_monitor", query(primary_monitor)},
                    {"monitor_from_point", monitor_from_point},
                    {"available_monitors", query(available_monitors)},
                    {"cursor_position", query(cursor_position)},
                    {"theme", query(theme)},
                    {"is_always_on_top", state_flag(GDK_WINDOW_STATE_ABOVE)},
                    {"activity_name", none},
                    {"scene_identifier", none},
                    {"internal_toggle_maximize", internal_toggle_maximize},
                }};
}

}  // namespace appframe::detail
