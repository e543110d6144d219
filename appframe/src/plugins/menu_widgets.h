// GTK widgets built from the menu model: a window's menu bar, rebuilt whenever a menu
// changes, and the items of a pop-up. Picking an item runs its predefined action or tells
// the page. Main thread only.
#pragma once

#include <gtk/gtk.h>

#include <memory>
#include <string>

#include "plugins/menu_model.h"

namespace appframe {
struct AppCore;
}

namespace appframe::detail::menu {

struct BuildContext {
  std::weak_ptr<AppCore> app;
  std::string window;
  GtkAccelGroup* accels = nullptr;  // menu bars only: accelerators that really fire
};

// Appends the widgets of `menu`'s items to `shell`.
void fill(GtkMenuShell* shell, const MenuNode& menu, const BuildContext& b);
// Builds `bar`'s widgets anew for window `label`.
void rebuild_bar(const std::shared_ptr<AppCore>& app, const std::string& label, MenuBar& bar);
// Every window's menu bar shows its menu as it is now.
void refresh_bars(const App& app);

}  // namespace appframe::detail::menu
