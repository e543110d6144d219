// The webview plugin: where each window's web view sits, and the inspector toggle. Every
// window holds one web view, labelled like its window. Positions and sizes are physical
// pixels.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "plugins/plugin_support.h"
#include "plugins/registry.h"
#include "window_core.h"

namespace appframe::detail {
namespace {

using nlohmann::json;

void get_all_webviews(InvokeMessage& m) {
  json out = json::array();
  for (const Window& w : m.app().windows()) {
    out.push_back({{"label", w.label()}, {"windowLabel", w.label()}});
  }
  m.resolve(std::move(out));
}

// Relative to the window's content area: a menu bar above the view moves it down.
void webview_position(InvokeMessage& m) {
  auto w = target_window(m);
  if (!w) return;
  int x = 0, y = 0;
  int s = gtk_widget_get_scale_factor(GTK_WIDGET(w->view));
  if (!gtk_widget_translate_coordinates(GTK_WIDGET(w->view), GTK_WIDGET(w->window), 0, 0, &x, &y)) {
    x = y = 0;  // not laid out yet
  }
  m.resolve({{"x", x * s}, {"y", y * s}});
}

void webview_size(InvokeMessage& m) {
  auto w = target_window(m);
  if (!w) return;
  GtkAllocation a;
  gtk_widget_get_allocation(GTK_WIDGET(w->view), &a);
  int s = gtk_widget_get_scale_factor(GTK_WIDGET(w->view));
  // A view never shown has GTK's placeholder allocation of 1 x 1 at -1.
  int width = gtk_widget_get_mapped(GTK_WIDGET(w->view)) ? a.width : 0;
  int height = gtk_widget_get_mapped(GTK_WIDGET(w->view)) ? a.height : 0;
  m.resolve({{"width", width * s}, {"height", height * s}});
}

// Opens or closes the inspector; nothing at all while developer extras are off.
void internal_toggle_devtools(InvokeMessage& m) {
  auto w = target_window(m);
  if (!w) return;
  WebKitSettings* settings = webkit_web_view_get_settings(w->view);
  if (webkit_settings_get_enable_developer_extras(settings)) {
    WebKitWebInspector* inspector = webkit_web_view_get_inspector(w->view);
    if (webkit_web_inspector_get_web_view(inspector)) {
      webkit_web_inspector_close(inspector);
    } else {
      webkit_web_inspector_show(inspector);
    }
  }
  m.resolve(nullptr);
}

}  // namespace

Plugin webview_plugin() {
  return Plugin{"webview",
                {{"get_all_webviews", get_all_webviews},
                 {"webview_position", webview_position},
                 {"webview_size", webview_size},
                 {"internal_toggle_devtools", internal_toggle_devtools}}};
}

}  // namespace appframe::detail
