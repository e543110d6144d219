// The menu plugin's model: menus and items as resources of the layer's table, and the menu
// bars that show them. The commands (menu.cpp) change it; the widgets (menu_widgets.cpp) are
// built from it. Main thread only, as every plugin command.
#pragma once

#include <gtk/gtk.h>

#include <algorithm>
#include <array>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "appframe/app.h"
#include "plugins/image_resource.h"
#include "plugins/plugin_support.h"

namespace appframe::detail::menu {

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

// The application's menu bars, made on first use.
MenuBars& menu_bars(const App& app);

// The id under which the page can reach `node`; a node whose id was closed gets a new one.
std::uint64_t id_for(const App& app, const NodePtr& node);
// {rid, kind, id} as the page sees a node.
nlohmann::json describe(const App& app, const NodePtr& node);

NodePtr make_node(Kind type, std::string text = {});
// A predefined item with its action's own text.
NodePtr predefined(Action action);
Result<Kind> kind_named(std::string_view name);

}  // namespace appframe::detail::menu
