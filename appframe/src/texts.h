// The layer's own rejection and error texts, in one place so pages and tests see one wording.
#pragma once

#include <string>
#include <string_view>

namespace appframe::texts {

inline std::string refused(std::string_view command) {
  return "command " + std::string(command) + " is not allowed by the access rules";
}
inline std::string not_found(std::string_view command) {
  return "command " + std::string(command) + " not found";
}
// Takes the full command text beside the plugin name: for "plugin:fs|read" without such a plugin
// it reads "plugin fs not found (command plugin:fs|read)".
inline std::string plugin_not_found(std::string_view plugin, std::string_view command) {
  return "plugin " + std::string(plugin) + " not found (command " + std::string(command) + ")";
}
// The key says which argument was wrong, as in "invalid argument x: missing" when
// monitor_from_point gets no x.
inline std::string invalid_argument(std::string_view command, std::string_view key,
                                    std::string_view why) {
  return "command " + std::string(command) + ": invalid argument " + std::string(key) + ": " +
         std::string(why);
}
inline std::string dropped(std::string_view command) {
  return "command " + std::string(command) + " ended without a reply";
}
// The answer of window operations that reach the main thread after the window was destroyed.
inline std::string window_gone(std::string_view label) {
  return "window " + std::string(label) + " is gone";
}
// Also the starting result of a window build, kept until the build has really run.
inline std::string loop_gone() {
  return "the event loop has ended";
}
inline std::string malformed() {
  return "malformed command message";
}

}  // namespace appframe::texts
