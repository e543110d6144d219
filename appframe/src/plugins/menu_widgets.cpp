#include "plugins/menu_widgets.h"

#include <webkit2/webkit2.h>

#include "app_core.h"
#include "events.h"
#include "window_core.h"

namespace appframe::detail::menu {
namespace {

using nlohmann::json;

// Sent to the window whose menu was used when the user picks an item that is not a
// predefined one.
constexpr std::string_view kMenuEvent = "appframe://menu";

struct Activation {
  std::weak_ptr<AppCore> app;
  std::weak_ptr<MenuNode> node;
  std::string window;
};

void run_action(AppCore& app, Action action, const std::string& label) {
  auto w = app.find_window(label);
  if (!w || !w->alive || !w->window) return;
  auto edit = [&](const char* command) {
    webkit_web_view_execute_editing_command(w->view, command);
  };
  switch (action) {
    case Action::Separator:
      break;
    case Action::Copy:
      edit(WEBKIT_EDITING_COMMAND_COPY);
      break;
    case Action::Cut:
      edit(WEBKIT_EDITING_COMMAND_CUT);
      break;
    case Action::Paste:
      edit(WEBKIT_EDITING_COMMAND_PASTE);
      break;
    case Action::SelectAll:
      edit(WEBKIT_EDITING_COMMAND_SELECT_ALL);
      break;
    case Action::Undo:
      edit(WEBKIT_EDITING_COMMAND_UNDO);
      break;
    case Action::Redo:
      edit(WEBKIT_EDITING_COMMAND_REDO);
      break;
    case Action::Minimize:
      gtk_window_iconify(w->window);
      break;
    case Action::Maximize:
      if (gtk_window_is_maximized(w->window)) {
        gtk_window_unmaximize(w->window);
      } else {
        gtk_window_maximize(w->window);
      }
      break;
    case Action::Fullscreen: {
      GdkWindow* g = gtk_widget_get_window(GTK_WIDGET(w->window));
      if (g && (gdk_window_get_state(g) & GDK_WINDOW_STATE_FULLSCREEN)) {
        gtk_window_unfullscreen(w->window);
      } else {
        gtk_window_fullscreen(w->window);
      }
      break;
    }
    case Action::CloseWindow:
      gtk_window_close(w->window);
      break;
    case Action::Quit:
      (void)App(app.self.lock()).request_exit(0);
      break;
  }
}

void on_activate(GtkMenuItem* item, gpointer data) {
  auto* a = static_cast<Activation*>(data);
  auto app = a->app.lock();
  auto node = a->node.lock();
  if (!app || !node) return;
  if (node->type == Kind::Check) {
    node->checked = gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(item));
  }
  if (node->type == Kind::Predefined) return run_action(*app, node->action, a->window);
  json payload{{"rid", id_for(App(app), node)},
               {"id", node->id.empty() ? json(nullptr) : json(node->id)}};
  if (node->type == Kind::Check) payload["checked"] = node->checked;
  (void)emit_event(app, a->window, kMenuEvent, payload);
}

void connect_activation(GtkWidget* item, const char* signal, Activation a) {
  g_signal_connect_data(
      item, signal, G_CALLBACK(on_activate), new Activation(std::move(a)),
      [](gpointer data, GClosure*) { delete static_cast<Activation*>(data); }, GConnectFlags(0));
}

GtkWidget* labelled_item(const MenuNode& node) {
  if (node.type == Kind::Check) return gtk_check_menu_item_new_with_label(node.text.c_str());
  if (node.type != Kind::Icon) return gtk_menu_item_new_with_label(node.text.c_str());
  GtkWidget* item = gtk_menu_item_new();
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
  if (node.icon) {
    g_autoptr(GdkPixbuf) small =
        gdk_pixbuf_scale_simple(node.icon->pixbuf, 16, 16, GDK_INTERP_BILINEAR);
    if (small) gtk_container_add(GTK_CONTAINER(box), gtk_image_new_from_pixbuf(small));
  }
  GtkWidget* label = gtk_accel_label_new(node.text.c_str());
  gtk_label_set_xalign(GTK_LABEL(label), 0);
  gtk_accel_label_set_accel_widget(GTK_ACCEL_LABEL(label), item);
  gtk_box_pack_end(GTK_BOX(box), label, TRUE, TRUE, 0);
  gtk_container_add(GTK_CONTAINER(item), box);
  return item;
}

GtkWidget* accel_label_of(GtkWidget* item) {
  GtkWidget* child = gtk_bin_get_child(GTK_BIN(item));
  if (GTK_IS_ACCEL_LABEL(child)) return child;
  if (GTK_IS_BOX(child)) {
    g_autoptr(GList) kids = gtk_container_get_children(GTK_CONTAINER(child));
    for (GList* k = kids; k; k = k->next) {
      if (GTK_IS_ACCEL_LABEL(k->data)) return GTK_WIDGET(k->data);
    }
  }
  return nullptr;
}

GtkWidget* build_item(const NodePtr& node, const BuildContext& b) {
  if (node->type == Kind::Predefined && node->action == Action::Separator) {
    return gtk_separator_menu_item_new();
  }
  GtkWidget* item = labelled_item(*node);
  gtk_widget_set_sensitive(item, node->enabled);
  if (node->type == Kind::Check) {
    gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(item), node->checked);
  }
  guint key = 0;
  GdkModifierType mods = GdkModifierType(0);
  if (!node->accelerator.empty()) gtk_accelerator_parse(node->accelerator.c_str(), &key, &mods);
  if (key) {
    if (b.accels) {
      gtk_widget_add_accelerator(item, "activate", b.accels, key, mods, GTK_ACCEL_VISIBLE);
    } else if (GtkWidget* label = accel_label_of(item)) {
      gtk_accel_label_set_accel(GTK_ACCEL_LABEL(label), key, mods);
    }
  }
  if (node->type == Kind::Submenu) {
    GtkWidget* sub = gtk_menu_new();
    if (b.accels) gtk_menu_set_accel_group(GTK_MENU(sub), b.accels);
    fill(GTK_MENU_SHELL(sub), *node, b);
    gtk_menu_item_set_submenu(GTK_MENU_ITEM(item), sub);
  } else {
    // Connected after the check state is set, so building it fires nothing.
    connect_activation(item, "activate", Activation{b.app, node, b.window});
  }
  return item;
}

}  // namespace

void fill(GtkMenuShell* shell, const MenuNode& menu, const BuildContext& b) {
  for (const auto& child : menu.children) gtk_menu_shell_append(shell, build_item(child, b));
}

void rebuild_bar(const std::shared_ptr<AppCore>& app, const std::string& label, MenuBar& bar) {
  g_autoptr(GList) old = gtk_container_get_children(GTK_CONTAINER(bar.bar));
  for (GList* k = old; k; k = k->next) gtk_widget_destroy(GTK_WIDGET(k->data));
  // A fresh group each time, so the shortcuts of removed items stop firing.
  auto w = app->find_window(label);
  if (bar.accels) {
    if (w && w->window) gtk_window_remove_accel_group(w->window, bar.accels);
    g_object_unref(bar.accels);
  }
  bar.accels = gtk_accel_group_new();
  if (w && w->window) gtk_window_add_accel_group(w->window, bar.accels);
  fill(GTK_MENU_SHELL(bar.bar), *bar.menu, BuildContext{app, label, bar.accels});
  gtk_widget_show_all(bar.bar);
}

void refresh_bars(const App& app) {
  MenuBars& bars = menu_bars(app);
  for (auto it = bars.by_window.begin(); it != bars.by_window.end();) {
    if (!it->second.bar) {
      if (it->second.accels) g_object_unref(it->second.accels);
      it = bars.by_window.erase(it);
      continue;
    }
    rebuild_bar(app.core(), it->first, it->second);
    ++it;
  }
}

}  // namespace appframe::detail::menu
