// The menu plugin: menus and their items as resources, shown as a window's menu bar or as a
// pop-up at the pointer. The resources are the model; GTK widgets are built from it each
// time it is shown, and a window's menu bar is rebuilt whenever a menu changes, so an item
// may sit in several menus and every change shows everywhere.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <array>
#include <vector>

#include "app_core.h"
#include "events.h"
#include "plugins/image_resource.h"
#include "plugins/plugin_support.h"
#include "plugins/registry.h"
#include "texts.h"
#include "window_core.h"

namespace appframe::detail {
namespace {

using nlohmann::json;

// Sent to the window whose menu was used when the user picks an item that is not a
// predefined one.
constexpr std::string_view kMenuEvent = "appframe://menu";

enum class Kind { Menu, Submenu, Item, Check, Icon, Predefined };

constexpr std::array<std::pair<Kind, std::string_view>, 6> kKindNames{{
    {Kind::Menu, "menu"},
    {Kind::Submenu, "submenu"},
    {Kind::Item, "item"},
    {Kind::Check, "check"},
    {Kind::Icon, "icon"},
    {Kind::Predefined, "predefined"},
}};

enum class Action {
  Separator,
  Copy,
  Cut,
  Paste,
  SelectAll,
  Undo,
  Redo,
  Minimize,
  Maximize,
  Fullscreen,
  CloseWindow,
  Quit,
};

struct ActionName {
  Action action;
  std::string_view name;
  std::string_view text;
};
constexpr std::array<ActionName, 12> kActions{{
    {Action::Separator, "separator", ""},
    {Action::Copy, "copy", "Copy"},
    {Action::Cut, "cut", "Cut"},
    {Action::Paste, "paste", "Paste"},
    {Action::SelectAll, "selectAll", "Select All"},
    {Action::Undo, "undo", "Undo"},
    {Action::Redo, "redo", "Redo"},
    {Action::Minimize, "minimize", "Minimize"},
    {Action::Maximize, "maximize", "Maximize"},
    {Action::Fullscreen, "fullscreen", "Toggle Full Screen"},
    {Action::CloseWindow, "closeWindow", "Close Window"},
    {Action::Quit, "quit", "Quit"},
}};

struct MenuNode final : Resource {
  Kind type = Kind::Item;
  Action action = Action::Separator;  // predefined items only
  std::string id;                     // the page's own name for it, may be empty
  std::string text;
  bool enabled = true;
  bool checked = false;
  std::string accelerator;
  std::shared_ptr<ImageResource> icon;
  std::vector<std::shared_ptr<MenuNode>> children;  // menus and submenus only

  std::string_view kind() const override {
    for (auto [k, name] : kKindNames) {
      if (k == type) return name;
    }
    return "item";
  }
  bool holds_items() const { return type == Kind::Menu || type == Kind::Submenu; }
  bool contains(const MenuNode* other) const {
    if (this == other) return true;
    return std::any_of(children.begin(), children.end(),
                       [&](const auto& c) { return c->contains(other); });
  }
};

using NodePtr = std::shared_ptr<MenuNode>;

// A window's menu bar: which menu it shows and the widgets showing it.
struct MenuBar {
  NodePtr menu;
  GtkWidget* bar = nullptr;  // weak: cleared by GTK when the window goes
  GtkAccelGroup* accels = nullptr;
};
struct MenuBars {
  std::map<std::string, MenuBar, std::less<>> by_window;
  GtkWidget* open_popup = nullptr;  // weak; one pop-up at a time, as a click would give
};

MenuBars& menu_bars(const App& app) {
  auto bars = app.state<MenuBars>();
  if (!bars) {
    app.manage(std::make_shared<MenuBars>());
    bars = app.state<MenuBars>();
  }
  return *bars;
}

// The id under which the page can reach `node`; a node whose id was closed gets a new one.
std::uint64_t id_for(const App& app, const NodePtr& node) {
  ResourceTable& table = resource_table(app);
  std::uint64_t id = table.id_of(node.get());
  return id ? id : table.add(node);
}

json describe(const App& app, const NodePtr& node) {
  return {{"rid", id_for(app, node)},
          {"kind", node->kind()},
          {"id", node->id.empty() ? json(nullptr) : json(node->id)}};
}

// --- what the widgets do -------------------------------------------------------------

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

struct BuildContext {
  std::weak_ptr<AppCore> app;
  std::string window;
  GtkAccelGroup* accels = nullptr;  // menu bars only: accelerators that really fire
};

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

void fill(GtkMenuShell* shell, const MenuNode& menu, const BuildContext& b);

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

// Every window's menu bar shows its menu as it is now.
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

// --- arguments ---------------------------------------------------------------------------

NodePtr node_arg(InvokeMessage& m, std::string_view key = "rid") {
  return resource_arg_as<MenuNode>(m, "a menu or menu item", key);
}

NodePtr container_arg(InvokeMessage& m) {
  auto node = node_arg(m);
  if (node && !node->holds_items()) {
    m.reject(command_error(m, "resource " + m.raw("rid")->dump() + " is not a menu or submenu"));
    return nullptr;
  }
  return node;
}

// Nodes that may go into `into`: items and submenus that do not hold it.
std::optional<std::vector<NodePtr>> items_arg(InvokeMessage& m, const MenuNode& into) {
  const json* v = m.raw("items");
  if (!v) {
    m.reject(texts::invalid_argument(m.command(), "items", "missing"));
    return std::nullopt;
  }
  if (!v->is_array()) {
    m.reject(texts::invalid_argument(m.command(), "items", "expected an array of ids"));
    return std::nullopt;
  }
  std::vector<NodePtr> out;
  for (const json& id : *v) {
    if (!id.is_number_unsigned()) {
      m.reject(texts::invalid_argument(m.command(), "items", "expected an array of ids"));
      return std::nullopt;
    }
    auto r =
        std::dynamic_pointer_cast<MenuNode>(resource_table(m.app()).find(id.get<std::uint64_t>()));
    if (!r || r->type == Kind::Menu) {
      m.reject(command_error(m, "resource " + id.dump() + " is not a menu item or submenu"));
      return std::nullopt;
    }
    if (r->contains(&into)) {
      m.reject(command_error(m, "a submenu cannot hold itself"));
      return std::nullopt;
    }
    out.push_back(std::move(r));
  }
  return out;
}

std::optional<std::size_t> position_arg(InvokeMessage& m, std::size_t limit) {
  auto pos = m.optional_u64("position");
  if (!pos) {
    m.reject(pos.error().message);
    return std::nullopt;
  }
  if (!*pos) {
    m.reject(texts::invalid_argument(m.command(), "position", "missing"));
    return std::nullopt;
  }
  if (**pos > limit) {
    m.reject(texts::invalid_argument(m.command(), "position",
                                     "past the end (" + std::to_string(limit) + " items)"));
    return std::nullopt;
  }
  return static_cast<std::size_t>(**pos);
}

Result<Kind> kind_named(std::string_view name) {
  for (auto [k, n] : kKindNames) {
    if (n == name) return k;
  }
  return fail("unknown kind");
}

// --- commands ----------------------------------------------------------------------------

NodePtr make_node(Kind type, std::string text = {}) {
  auto n = std::make_shared<MenuNode>();
  n->type = type;
  n->text = std::move(text);
  return n;
}

NodePtr predefined(Action action) {
  auto n = make_node(Kind::Predefined);
  n->action = action;
  for (const auto& a : kActions) {
    if (a.action == action) n->text = std::string(a.text);
  }
  return n;
}

void new_node(InvokeMessage& m) {
  auto kind_text = m.optional_string("kind");
  if (!kind_text) return m.reject(kind_text.error().message);
  auto kind = kind_named(kind_text->value_or("menu"));
  if (!kind) return m.reject(texts::invalid_argument(m.command(), "kind", kind.error().message));
  auto node = make_node(*kind);

  if (*kind == Kind::Predefined) {
    auto which = m.required_string("item");
    if (!which) return m.reject(which.error().message);
    auto a = std::find_if(kActions.begin(), kActions.end(),
                          [&](const ActionName& n) { return n.name == *which; });
    if (a == kActions.end()) {
      return m.reject(texts::invalid_argument(m.command(), "item", "unknown predefined item"));
    }
    node = predefined(a->action);
  }
  auto id = m.optional_string("id");
  if (!id) return m.reject(id.error().message);
  node->id = id->value_or("");
  auto text = m.optional_string("text");
  if (!text) return m.reject(text.error().message);
  if (*text) node->text = **text;
  for (auto [key, field] :
       {std::pair{"enabled", &node->enabled}, std::pair{"checked", &node->checked}}) {
    if (const json* v = m.raw(key); v && !v->is_null()) {
      if (!v->is_boolean())
        return m.reject(texts::invalid_argument(m.command(), key, "expected a boolean"));
      *field = v->get<bool>();
    }
  }
  auto accel = m.optional_string("accelerator");
  if (!accel) return m.reject(accel.error().message);
  if (*accel && !accel->value().empty()) {
    guint key = 0;
    GdkModifierType mods;
    gtk_accelerator_parse(accel->value().c_str(), &key, &mods);
    if (!key)
      return m.reject(texts::invalid_argument(m.command(), "accelerator", "not a shortcut"));
    node->accelerator = **accel;
  }
  if (const json* icon = m.raw("icon"); icon && !icon->is_null()) {
    auto image = resource_arg_as<ImageResource>(m, "an image", "icon");
    if (!image) return;
    node->icon = std::move(image);
  }
  if (m.raw("items")) {
    if (!node->holds_items()) {
      return m.reject(texts::invalid_argument(m.command(), "items", "only menus hold items"));
    }
    auto items = items_arg(m, *node);
    if (!items) return;
    node->children = std::move(*items);
  }
  m.resolve(resource_table(m.app()).add(std::move(node)));
}

enum class Place { Append, Prepend, Insert };

template <Place P>
void add_items(InvokeMessage& m) {
  auto menu = container_arg(m);
  if (!menu) return;
  auto items = items_arg(m, *menu);
  if (!items) return;
  std::size_t at = P == Place::Append ? menu->children.size() : 0;
  if constexpr (P == Place::Insert) {
    auto pos = position_arg(m, menu->children.size());
    if (!pos) return;
    at = *pos;
  }
  menu->children.insert(menu->children.begin() + static_cast<std::ptrdiff_t>(at), items->begin(),
                        items->end());
  refresh_bars(m.app());
  m.resolve(nullptr);
}

void remove(InvokeMessage& m) {
  auto menu = container_arg(m);
  if (!menu) return;
  auto item = node_arg(m, "item");
  if (!item) return;
  auto it = std::find(menu->children.begin(), menu->children.end(), item);
  if (it == menu->children.end()) return m.reject(command_error(m, "the item is not in the menu"));
  menu->children.erase(it);
  refresh_bars(m.app());
  m.resolve(nullptr);
}

void remove_at(InvokeMessage& m) {
  auto menu = container_arg(m);
  if (!menu) return;
  auto pos = m.optional_u64("position");
  if (!pos) return m.reject(pos.error().message);
  if (!*pos) return m.reject(texts::invalid_argument(m.command(), "position", "missing"));
  if (**pos >= menu->children.size()) return m.resolve(nullptr);
  NodePtr removed = menu->children[**pos];
  menu->children.erase(menu->children.begin() + static_cast<std::ptrdiff_t>(**pos));
  refresh_bars(m.app());
  m.resolve(describe(m.app(), removed));
}

void items(InvokeMessage& m) {
  auto menu = container_arg(m);
  if (!menu) return;
  json out = json::array();
  for (const auto& c : menu->children) out.push_back(describe(m.app(), c));
  m.resolve(std::move(out));
}

NodePtr find_by_id(const MenuNode& menu, std::string_view id) {
  for (const auto& c : menu.children) {
    if (c->id == id) return c;
    if (c->holds_items()) {
      if (auto found = find_by_id(*c, id)) return found;
    }
  }
  return nullptr;
}

void get(InvokeMessage& m) {
  auto menu = container_arg(m);
  if (!menu) return;
  auto id = m.required_string("id");
  if (!id) return m.reject(id.error().message);
  auto found = id->empty() ? nullptr : find_by_id(*menu, *id);
  m.resolve(found ? describe(m.app(), found) : json(nullptr));
}

// An item (not a menu), and for some commands only of one kind.
NodePtr item_arg(InvokeMessage& m, std::optional<Kind> only = std::nullopt) {
  auto node = node_arg(m);
  if (!node) return nullptr;
  bool fits = only ? node->type == *only : node->type != Kind::Menu;
  if (!fits) {
    std::string what = !only                 ? "a menu item"
                       : *only == Kind::Icon ? "an icon item"
                                             : "a check item";
    m.reject(command_error(m, "resource " + m.raw("rid")->dump() + " is not " + what));
    return nullptr;
  }
  return node;
}

void text(InvokeMessage& m) {
  if (auto n = item_arg(m)) m.resolve(n->text);
}

void set_text(InvokeMessage& m) {
  auto n = item_arg(m);
  if (!n) return;
  auto t = m.required_string("text");
  if (!t) return m.reject(t.error().message);
  n->text = std::move(*t);
  refresh_bars(m.app());
  m.resolve(nullptr);
}

void is_enabled(InvokeMessage& m) {
  if (auto n = item_arg(m)) m.resolve(n->enabled);
}

void set_enabled(InvokeMessage& m) {
  auto n = item_arg(m);
  if (!n) return;
  auto on = required_bool(m, "enabled");
  if (!on) return;
  n->enabled = *on;
  refresh_bars(m.app());
  m.resolve(nullptr);
}

void is_checked(InvokeMessage& m) {
  if (auto n = item_arg(m, Kind::Check)) m.resolve(n->checked);
}

void set_checked(InvokeMessage& m) {
  auto n = item_arg(m, Kind::Check);
  if (!n) return;
  auto on = required_bool(m, "checked");
  if (!on) return;
  n->checked = *on;
  refresh_bars(m.app());
  m.resolve(nullptr);
}

// A GTK accelerator text ("<Control>q", "<Shift><Alt>F4"); null or "" takes it away.
void set_accelerator(InvokeMessage& m) {
  auto n = item_arg(m);
  if (!n) return;
  auto accel = m.optional_string("accelerator");
  if (!accel) return m.reject(accel.error().message);
  std::string value = accel->value_or("");
  if (!value.empty()) {
    guint key = 0;
    GdkModifierType mods;
    gtk_accelerator_parse(value.c_str(), &key, &mods);
    if (!key)
      return m.reject(texts::invalid_argument(m.command(), "accelerator", "not a shortcut"));
  }
  n->accelerator = std::move(value);
  refresh_bars(m.app());
  m.resolve(nullptr);
}

void set_icon(InvokeMessage& m) {
  auto n = item_arg(m, Kind::Icon);
  if (!n) return;
  std::shared_ptr<ImageResource> image;
  if (const json* icon = m.raw("icon"); icon && !icon->is_null()) {
    image = resource_arg_as<ImageResource>(m, "an image", "icon");
    if (!image) return;
  }
  n->icon = std::move(image);
  refresh_bars(m.app());
  m.resolve(nullptr);
}

void popup_done(GtkMenuShell* menu, gpointer) {
  // Destroyed from the loop: the item's activation comes after the menu is deactivated.
  g_idle_add_full(
      G_PRIORITY_DEFAULT_IDLE,
      [](gpointer data) -> gboolean {
        gtk_widget_destroy(GTK_WIDGET(data));
        return G_SOURCE_REMOVE;
      },
      g_object_ref(menu), g_object_unref);
}

void popup(InvokeMessage& m) {
  auto menu = container_arg(m);
  if (!menu) return;
  auto w = target_window(m);
  if (!w) return;
  GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(w->window));
  if (!gdk_window || !gtk_widget_get_mapped(GTK_WIDGET(w->window))) {
    return m.reject(command_error(m, "window " + w->label + " is not shown"));
  }
  MenuBars& state = menu_bars(m.app());
  if (state.open_popup) gtk_menu_popdown(GTK_MENU(state.open_popup));
  GtkWidget* shell = gtk_menu_new();
  state.open_popup = shell;
  g_object_add_weak_pointer(G_OBJECT(shell), reinterpret_cast<gpointer*>(&state.open_popup));
  fill(GTK_MENU_SHELL(shell), *menu, BuildContext{m.app().core(), w->label, nullptr});
  gtk_widget_show_all(shell);
  gtk_menu_attach_to_widget(GTK_MENU(shell), GTK_WIDGET(w->window), nullptr);
  g_signal_connect(shell, "deactivate", G_CALLBACK(popup_done), nullptr);

  // A page's call carries no input event; GTK takes the device and time of the grab from
  // the trigger, so one is made from where the pointer is now.
  int x = 0, y = 0;
  GdkSeat* seat = gdk_display_get_default_seat(gdk_window_get_display(gdk_window));
  GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
  if (pointer) gdk_window_get_device_position(gdk_window, pointer, &x, &y, nullptr);
  GdkEvent* trigger = gdk_event_new(GDK_BUTTON_PRESS);
  trigger->button.window = GDK_WINDOW(g_object_ref(gdk_window));
  trigger->button.send_event = TRUE;
  trigger->button.time = GDK_CURRENT_TIME;
  trigger->button.x = x;
  trigger->button.y = y;
  trigger->button.button = GDK_BUTTON_SECONDARY;
  if (pointer) gdk_event_set_device(trigger, pointer);
  GdkRectangle at{x, y, 1, 1};
  gtk_menu_popup_at_rect(GTK_MENU(shell), gdk_window, &at, GDK_GRAVITY_SOUTH_EAST,
                         GDK_GRAVITY_NORTH_WEST, trigger);
  gdk_event_free(trigger);
  m.resolve(nullptr);
}

void create_default(InvokeMessage& m) {
  auto submenu = [](const char* text, std::initializer_list<Action> actions) {
    auto s = make_node(Kind::Submenu, text);
    for (Action a : actions) s->children.push_back(predefined(a));
    return s;
  };
  auto menu = make_node(Kind::Menu);
  menu->children = {
      submenu("File", {Action::CloseWindow, Action::Quit}),
      submenu("Edit", {Action::Undo, Action::Redo, Action::Separator, Action::Cut, Action::Copy,
                       Action::Paste, Action::SelectAll}),
      submenu("View", {Action::Fullscreen}),
      submenu("Window", {Action::Minimize, Action::Maximize}),
  };
  m.resolve(resource_table(m.app()).add(std::move(menu)));
}

// The menu goes above the web view, which moves into a box with it the first time.
void set_as_window_menu(InvokeMessage& m) {
  auto menu = node_arg(m);
  if (!menu) return;
  if (menu->type != Kind::Menu) {
    return m.reject(command_error(m, "resource " + m.raw("rid")->dump() + " is not a menu"));
  }
  auto w = target_window(m);
  if (!w) return;
  MenuBars& bars = menu_bars(m.app());
  MenuBar& bar = bars.by_window[w->label];
  json previous = bar.menu && bar.bar ? json(id_for(m.app(), bar.menu)) : json(nullptr);
  if (!bar.bar) {
    // None yet, or what is left of one on an earlier window of the same label.
    if (bar.accels) g_object_unref(bar.accels);
    bar = MenuBar{};
    GtkWidget* view = GTK_WIDGET(w->view);
    if (gtk_bin_get_child(GTK_BIN(w->window)) != view) {
      bars.by_window.erase(w->label);
      return m.reject(command_error(m, "window " + w->label + " cannot hold a menu bar"));
    }
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    g_object_ref(view);
    gtk_container_remove(GTK_CONTAINER(w->window), view);
    gtk_box_pack_end(GTK_BOX(box), view, TRUE, TRUE, 0);
    g_object_unref(view);
    bar.bar = gtk_menu_bar_new();
    g_object_add_weak_pointer(G_OBJECT(bar.bar), reinterpret_cast<gpointer*>(&bar.bar));
    gtk_box_pack_start(GTK_BOX(box), bar.bar, FALSE, FALSE, 0);
    gtk_container_add(GTK_CONTAINER(w->window), box);
    gtk_widget_show(box);
  }
  bar.menu = menu;
  rebuild_bar(m.app().core(), w->label, bar);
  m.resolve(std::move(previous));
}

void unsupported(InvokeMessage& m) {
  m.reject(command_error(m, "unsupported on this platform"));
}

}  // namespace

Plugin menu_plugin() {
  return Plugin{"menu",
                {
                    {"new", new_node},
                    {"append", add_items<Place::Append>},
                    {"prepend", add_items<Place::Prepend>},
                    {"insert", add_items<Place::Insert>},
                    {"remove", remove},
                    {"remove_at", remove_at},
                    {"items", items},
                    {"get", get},
                    {"popup", popup},
                    {"create_default", create_default},
                    {"set_as_app_menu", unsupported},
                    {"set_as_window_menu", set_as_window_menu},
                    {"text", text},
                    {"set_text", set_text},
                    {"is_enabled", is_enabled},
                    {"set_enabled", set_enabled},
                    {"set_accelerator", set_accelerator},
                    {"set_as_windows_menu_for_nsapp", unsupported},
                    {"set_as_help_menu_for_nsapp", unsupported},
                    {"is_checked", is_checked},
                    {"set_checked", set_checked},
                    {"set_icon", set_icon},
                }};
}

}  // namespace appframe::detail
