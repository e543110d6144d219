#include "plugins/menu_model.h"

namespace appframe::detail::menu {

using nlohmann::json;

MenuBars& menu_bars(const App& app) {
  auto bars = app.state<MenuBars>();
  if (!bars) {
    app.manage(std::make_shared<MenuBars>());
    bars = app.state<MenuBars>();
  }
  return *bars;
}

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

NodePtr make_node(Kind type, std::string text) {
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

Result<Kind> kind_named(std::string_view name) {
  for (auto [k, n] : kKindNames) {
    if (n == name) return k;
  }
  return fail("unknown kind");
}

}  // namespace appframe::detail::menu
