/*
 * Splits a command text into plugin and command names, finds the plugin in the registry, then
 * calls the handler from that plugin's map with the message. A step that finds nothing rejects the
 * message and stops there; otherwise the reply is left to the handler.
 */
#include "plugins/registry.h"

#include "texts.h"

namespace appframe::detail {

bool split_plugin_key(std::string_view key, std::string_view& plugin, std::string_view& command) {
  constexpr std::string_view prefix = "plugin:";
  if (!key.starts_with(prefix)) return false;
  std::string_view rest = key.substr(prefix.size());
  // The first bar splits, so "plugin:a|b|c" gives plugin "a" and command "b|c". The results are
  // views into key and last only as long as its text does.
  std::size_t bar = rest.find('|');
  if (bar == std::string_view::npos) return false;
  plugin = rest.substr(0, bar);
  command = rest.substr(bar + 1);
  return true;
}

void dispatch_plugin(const PluginRegistry& registry, InvokeMessage& message) {
  std::string_view plugin_name, command;
  if (!split_plugin_key(message.command(), plugin_name, command)) {
    message.reject(texts::not_found(message.command()));
    return;
  }
  const Plugin* plugin = registry.find(plugin_name);
  if (!plugin) {
    message.reject(texts::plugin_not_found(plugin_name, message.command()));
    return;
  }
  auto it = plugin->commands.find(command);
  if (it == plugin->commands.end()) {
    message.reject(texts::not_found(message.command()));
    return;
  }
  it->second(message);
}

}  // namespace appframe::detail
