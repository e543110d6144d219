#include "plugins/plugin_support.h"

#include "app_core.h"
#include "texts.h"
#include "window_core.h"

namespace appframe::detail {

std::string command_error(const InvokeMessage& m, std::string_view why) {
  return "command " + m.command() + ": " + std::string(why);
}

std::shared_ptr<WindowCore> target_window(InvokeMessage& m) {
  auto label = m.optional_string("label");
  if (!label) {
    m.reject(label.error().message);
    return nullptr;
  }
  const std::string& name = label->has_value() ? **label : m.webview_label();
  auto core = m.app().core()->find_window(name);
  if (!core || !core->alive || !core->window) {
    m.reject(label->has_value() ? command_error(m, "no window labelled \"" + name + "\"")
                                : texts::window_gone(name));
    return nullptr;
  }
  return core;
}

std::uint64_t ResourceTable::add(std::shared_ptr<Resource> resource) {
  std::uint64_t id = next_++;
  items_.emplace(id, std::move(resource));
  return id;
}

std::shared_ptr<Resource> ResourceTable::find(std::uint64_t id) const {
  auto it = items_.find(id);
  return it == items_.end() ? nullptr : it->second;
}

std::uint64_t ResourceTable::id_of(const Resource* resource) const {
  for (const auto& [id, r] : items_) {
    if (r.get() == resource) return id;
  }
  return 0;
}

bool ResourceTable::close(std::uint64_t id) {
  return items_.erase(id) > 0;
}

ResourceTable& resource_table(const App& app) {
  return *plugin_state<ResourceTable>(app);
}

std::shared_ptr<Resource> resource_arg(InvokeMessage& m, std::string_view key) {
  auto id = m.optional_u64(key);
  if (!id) {
    m.reject(id.error().message);
    return nullptr;
  }
  if (!*id) {
    m.reject(texts::invalid_argument(m.command(), key, "missing"));
    return nullptr;
  }
  auto r = resource_table(m.app()).find(**id);
  if (!r) m.reject(command_error(m, "no resource " + std::to_string(**id)));
  return r;
}

std::optional<bool> required_bool(InvokeMessage& m, std::string_view key) {
  const nlohmann::json* v = m.raw(key);
  if (!v) {
    m.reject(texts::invalid_argument(m.command(), key, "missing"));
    return std::nullopt;
  }
  if (!v->is_boolean()) {
    m.reject(texts::invalid_argument(m.command(), key, "expected a boolean"));
    return std::nullopt;
  }
  return v->get<bool>();
}

}  // namespace appframe::detail
