// Page plugins: commands of the form "plugin:<plugin>|<command>", answered by the layer.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "appframe/invoke.h"

namespace appframe::detail {

// A plugin command gets the message and replies to it (or lets it drop, which rejects).
using PluginCommand = std::function<void(InvokeMessage&)>;

struct Plugin {
  std::string name;
  std::map<std::string, PluginCommand, std::less<>> commands;
};

class PluginRegistry {
 public:
  void add(Plugin plugin) { plugins_.push_back(std::move(plugin)); }
  const Plugin* find(std::string_view name) const {
    for (const auto& p : plugins_) {
      if (p.name == name) return &p;
    }
    return nullptr;
  }
  const std::vector<Plugin>& all() const { return plugins_; }

 private:
  std::vector<Plugin> plugins_;  // in registration order
};

// Splits "plugin:<plugin>|<command>"; false when `key` is not of that form.
bool split_plugin_key(std::string_view key, std::string_view& plugin, std::string_view& command);

// Answers a plugin command: the registered plugin's handler, or the layer's texts.
void dispatch_plugin(const PluginRegistry& registry, InvokeMessage& message);

// The core plugins, in registration order. One source file each; the menu plugin keeps its
// model and its widgets in files of their own.
Plugin path_plugin();
Plugin event_plugin();
Plugin window_plugin();
Plugin webview_plugin();
Plugin app_plugin();
Plugin resources_plugin();
Plugin image_plugin();
Plugin menu_plugin();

}  // namespace appframe::detail
