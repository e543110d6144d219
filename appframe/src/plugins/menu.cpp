// The menu plugin: menus and their items as resources, shown as a window's menu bar or as a
// pop-up at the pointer. The resources are the model (menu_model.h); GTK widgets are built
// from it each time it is shown (menu_widgets.h), and a window's menu bar is rebuilt whenever
// a menu changes, so an item may sit in several menus and every change shows everywhere.
// This file holds the commands.
#include <gtk/gtk.h>

#include <algorithm>
#include <optional>
#include <vector>

#include "app_core.h"
#include "plugins/menu_model.h"
#include "plugins/menu_widgets.h"
#include "plugins/plugin_support.h"
#include "plugins/registry.h"
#include "texts.h"
#include "window_core.h"

namespace appframe::detail {
namespace menu {
namespace {

using nlohmann::json;

// --- arguments ---------------------------------------------------------------------------

NodePtr node_arg(InvokeMessage& m, std::string_view key = "rid") {
  // A null return means the call has already been rejected, so commands just return. The key is
  // "rid" for the node a command acts on; remove reads a second node under "item".
  return resource_arg_as<MenuNode>(m, "a menu or menu item", key);
}

NodePtr container_arg(InvokeMessage& m) {
  auto node = node_arg(m);
  if (node && !node->holds_items()) {
    // "rid" is surely present here, since node_arg has just found a node under it.
    m.reject(command_error(m, "resource " + m.raw("rid")->dump() + " is not a menu or submenu"));
    return nullptr;
  }
  return node;
}

// Nodes that may go into `into`: items and submenus that do not hold it.
std::optional<std::vector<NodePtr>> items_arg(InvokeMessage& m, const MenuNode& into) {
  // All or nothing: the nodes are gathered in a list of their own, so one bad id rejects the call
  // before any menu has changed. Order is kept, and an id given twice yields the node twice.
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
    // The cast gives null for an id that is not in the table and for a resource of another type,
    // such as an image. A top-level menu is refused too; only a submenu can be nested.
    if (!r || r->type == Kind::Menu) {
      m.reject(command_error(m, "resource " + id.dump() + " is not a menu item or submenu"));
      return std::nullopt;
    }
    // Keeps the model free of cycles. If submenu A holds B, putting A into B is refused because A
    // contains B. Without this, recursive walks such as find_by_id would never end.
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
  // The limit itself is allowed: in a menu of 3 items, positions 0 to 3 are valid, 3 meaning after
  // the last, and 4 is refused.
  if (**pos > limit) {
    m.reject(texts::invalid_argument(m.command(), "position",
                                     "past the end (" + std::to_string(limit) + " items)"));
    return std::nullopt;
  }
  return static_cast<std::size_t>(**pos);
}

// --- commands ----------------------------------------------------------------------------

void new_node(InvokeMessage& m) {
  // Builds the node step by step and adds it to the resource table only at the end, so a call
  // rejected half way leaves no resource behind.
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
    // Replaces the plain node before the other arguments are read, so that text, enabled and the
    // rest are applied to the predefined one and override what it came with.
    node = predefined(a->action);
  }
  auto id = m.optional_string("id");
  if (!id) return m.reject(id.error().message);
  // An absent id is stored as "", which get never matches.
  node->id = id->value_or("");
  auto text = m.optional_string("text");
  if (!text) return m.reject(text.error().message);
  // Without a text the node keeps the one it was made with, which matters for predefined items.
  if (*text) node->text = **text;
  for (auto [key, field] :
       {std::pair{"enabled", &node->enabled}, std::pair{"checked", &node->checked}}) {
    // An explicit null counts as absent and leaves the node's default.
    if (const json* v = m.raw(key); v && !v->is_null()) {
      if (!v->is_boolean())
        return m.reject(texts::invalid_argument(m.command(), key, "expected a boolean"));
      *field = v->get<bool>();
    }
  }
  auto accel = m.optional_string("accelerator");
  if (!accel) return m.reject(accel.error().message);
  if (*accel && !accel->value().empty()) {
    // gtk_accelerator_parse reports failure by setting the key to 0. The parsed values serve only
    // this check; the node stores the text.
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
  // Tests for presence only, so unlike icon, an explicit null is not skipped: it is refused below,
  // either because the node holds no items or because null is not an array.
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

// A template argument rather than a runtime one, so that each of the three commands is a plain
// function that fits the plugin's table.
enum class Place { Append, Prepend, Insert };

template <Place P>
void add_items(InvokeMessage& m) {
  auto menu = container_arg(m);
  if (!menu) return;
  auto items = items_arg(m, *menu);
  if (!items) return;
  // Into [A, B], the items [X, Y] give [A, B, X, Y] on append, [X, Y, A, B] on prepend and [A, X,
  // Y, B] on insert at 1. The group keeps its own order in each case.
  std::size_t at = P == Place::Append ? menu->children.size() : 0;
  if constexpr (P == Place::Insert) {
    auto pos = position_arg(m, menu->children.size());
    if (!pos) return;
    at = *pos;
  }
  menu->children.insert(menu->children.begin() + static_cast<std::ptrdiff_t>(at), items->begin(),
                        items->end());
  // Changing the model does not change widgets already built from it, so every command that alters
  // a node ends with this call.
  refresh_bars(m.app());
  m.resolve(nullptr);
}

void remove(InvokeMessage& m) {
  auto menu = container_arg(m);
  if (!menu) return;
  auto item = node_arg(m, "item");
  if (!item) return;
  // Compares nodes by identity and looks at direct children only. An item that sits in the menu
  // twice loses just its first place.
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
  // A position past the end is not an error here, unlike in insert: the reply is null, as nothing
  // was removed.
  if (**pos >= menu->children.size()) return m.resolve(nullptr);
  // Holds the node across the erase, since the menu may have been its last owner and describe
  // still needs it.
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

// Depth first, in display order: a submenu is compared before its contents, and its contents
// before its next sibling. With a repeated id the first match in that order wins, so an "x" inside
// the first submenu beats a later top-level "x".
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
  // Nodes made without an id carry "", so searching for an empty one would return whichever of
  // them came first.
  auto found = id->empty() ? nullptr : find_by_id(*menu, *id);
  m.resolve(found ? describe(m.app(), found) : json(nullptr));
}

// An item (not a menu), and for some commands only of one kind.
NodePtr item_arg(InvokeMessage& m, std::optional<Kind> only = std::nullopt) {
  auto node = node_arg(m);
  if (!node) return nullptr;
  // Without a required kind, everything but a top-level menu fits, submenus included.
  bool fits = only ? node->type == *only : node->type != Kind::Menu;
  if (!fits) {
    // Knows wording for Icon and Check only, the two kinds callers ask for. Requiring another kind
    // needs its own text here, or the error would speak of a check item.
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
  // required_bool rejects the call itself, so an empty result only needs a return. The node is
  // changed after all arguments have passed.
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
  // Assigned only after the check, so a text that is not a shortcut leaves the earlier accelerator
  // in place.
  n->accelerator = std::move(value);
  refresh_bars(m.app());
  m.resolve(nullptr);
}

void set_icon(InvokeMessage& m) {
  auto n = item_arg(m, Kind::Icon);
  if (!n) return;
  // Stays null when icon is absent or null, which takes the icon away. An id that is not an image
  // returns before the assignment and keeps the old one.
  std::shared_ptr<ImageResource> image;
  if (const json* icon = m.raw("icon"); icon && !icon->is_null()) {
    image = resource_arg_as<ImageResource>(m, "an image", "icon");
    if (!image) return;
  }
  // The node becomes a holder of the image, so its pixels stay charged to the image budget even
  // after the page closes the image's id.
  n->icon = std::move(image);
  refresh_bars(m.app());
  m.resolve(nullptr);
}

// The reference taken for the idle callback keeps the menu valid until it has run; g_object_unref
// then gives it back.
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
  // The pop-up is placed relative to the window's GdkWindow, which does not exist before the
  // window is realised, so a window not on screen is refused.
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
  // Gives coordinates relative to gdk_window, as the rectangle below needs. Without a pointer
  // device x and y stay 0, the window's top left corner.
  if (pointer) gdk_window_get_device_position(gdk_window, pointer, &x, &y, nullptr);
  GdkEvent* trigger = gdk_event_new(GDK_BUTTON_PRESS);
  // The event owns a reference to its window and gdk_event_free drops it, so one must be taken
  // here.
  trigger->button.window = GDK_WINDOW(g_object_ref(gdk_window));
  trigger->button.send_event = TRUE;
  trigger->button.time = GDK_CURRENT_TIME;
  trigger->button.x = x;
  trigger->button.y = y;
  trigger->button.button = GDK_BUTTON_SECONDARY;
  if (pointer) gdk_event_set_device(trigger, pointer);
  // A rectangle of one pixel at the pointer. Its lower right corner meets the menu's upper left:
  // with the pointer at 40, 25 the menu opens at 41, 26, unless GTK has to move it to fit the
  // screen.
  GdkRectangle at{x, y, 1, 1};
  gtk_menu_popup_at_rect(GTK_MENU(shell), gdk_window, &at, GDK_GRAVITY_SOUTH_EAST,
                         GDK_GRAVITY_NORTH_WEST, trigger);
  gdk_event_free(trigger);
  // Replies once the menu has been asked to open, without waiting for a choice.
  m.resolve(nullptr);
}

// Only builds the model and returns its id; nothing is shown until the page passes that id to
// set_as_window_menu or popup. The submenus are not added to the table here but live through their
// parent's children.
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
  // node_arg accepts any node and container_arg would let a submenu through, so the kind is
  // checked here.
  if (menu->type != Kind::Menu) {
    return m.reject(command_error(m, "resource " + m.raw("rid")->dump() + " is not a menu"));
  }
  auto w = target_window(m);
  if (!w) return;
  MenuBars& bars = menu_bars(m.app());
  // Creates the entry when the label has none, which is why the failure path below erases it
  // again.
  MenuBar& bar = bars.by_window[w->label];
  // Read before bar.menu is replaced, as the reply names the menu shown until now. It is null when
  // the window has no live bar.
  json previous = bar.menu && bar.bar ? json(id_for(m.app(), bar.menu)) : json(nullptr);
  if (!bar.bar) {
    // None yet, or what is left of one on an earlier window of the same label.
    if (bar.accels) g_object_unref(bar.accels);
    bar = MenuBar{};
    GtkWidget* view = GTK_WIDGET(w->view);
    // The move works only while the web view is the window's direct child; any other layout is
    // left untouched and the call rejected.
    if (gtk_bin_get_child(GTK_BIN(w->window)) != view) {
      bars.by_window.erase(w->label);
      return m.reject(command_error(m, "window " + w->label + " cannot hold a menu bar"));
    }
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    // Removing the view drops the window's reference, which could be the last one. This extra
    // reference keeps the web view alive until the box holds it.
    g_object_ref(view);
    gtk_container_remove(GTK_CONTAINER(w->window), view);
    // The view expands to take the space that is left, while the bar, packed at the start without
    // expanding, keeps its natural height.
    gtk_box_pack_end(GTK_BOX(box), view, TRUE, TRUE, 0);
    g_object_unref(view);
    bar.bar = gtk_menu_bar_new();
    // Sets bar.bar to null when the widget is destroyed, for instance with its window. The test
    // above relies on this to tell a live bar from a leftover.
    g_object_add_weak_pointer(G_OBJECT(bar.bar), reinterpret_cast<gpointer*>(&bar.bar));
    gtk_box_pack_start(GTK_BOX(box), bar.bar, FALSE, FALSE, 0);
    gtk_container_add(GTK_CONTAINER(w->window), box);
    gtk_widget_show(box);
  }
  // From the second call on the layout stays as it is, and only the menu is swapped and the bar
  // rebuilt from it.
  bar.menu = menu;
  rebuild_bar(m.app().core(), w->label, bar);
  m.resolve(std::move(previous));
}

// Shared by the commands that have no counterpart here, so a page calling one gets a clear error.
void unsupported(InvokeMessage& m) {
  m.reject(command_error(m, "unsupported on this platform"));
}

}  // namespace
}  // namespace menu

Plugin menu_plugin() {
  using namespace menu;
  // append, prepend and insert are one template instantiated three times.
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
