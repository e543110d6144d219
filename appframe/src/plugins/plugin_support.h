// What the core plugins share: error texts, the window a command is about, and the
// resource table that holds the images and menus pages create. Plugin commands run on the
// main thread inside the page's call, so none of this needs a lock.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "appframe/app.h"
#include "appframe/invoke.h"

namespace appframe {
struct WindowCore;
}

namespace appframe::detail {

// "command <name>: <why>", the layer's form for a command's own failures.
std::string command_error(const InvokeMessage& m, std::string_view why);

// The window named by the optional "label" argument, else the calling window. Null after
// rejecting the message when there is no such live window or the argument is not text.
std::shared_ptr<WindowCore> target_window(InvokeMessage& m);

// A value a page holds by id. Closing drops the table's reference; whoever else holds it
// (a menu holding an item, a window showing a menu) keeps it alive.
struct Resource {
  virtual ~Resource() = default;
  virtual std::string_view kind() const = 0;  // "image", "menu", "item", ...
};

class ResourceTable {
 public:
  std::uint64_t add(std::shared_ptr<Resource> resource);
  std::shared_ptr<Resource> find(std::uint64_t id) const;
  // The id under which `resource` is held; 0 when it has been closed.
  std::uint64_t id_of(const Resource* resource) const;
  bool close(std::uint64_t id);

 private:
  std::uint64_t next_ = 1;  // ids are never reused, so a closed id stays refused
  std::map<std::uint64_t, std::shared_ptr<Resource>> items_;
};

// The application's table, made on first use; main thread only.
ResourceTable& resource_table(const App& app);

// The application's managed T, made on first use; main thread only.
template <class T>
std::shared_ptr<T> plugin_state(const App& app) {
  auto value = app.state<T>();
  if (!value) {
    app.manage(std::make_shared<T>());
    value = app.state<T>();
  }
  return value;
}

// The resource whose id is under `key` ("rid" unless told), when it is a T. Null after
// rejecting the message otherwise.
std::shared_ptr<Resource> resource_arg(InvokeMessage& m, std::string_view key = "rid");
template <class T>
std::shared_ptr<T> resource_arg_as(InvokeMessage& m, std::string_view what,
                                   std::string_view key = "rid") {
  auto r = resource_arg(m, key);
  if (!r) return nullptr;
  auto t = std::dynamic_pointer_cast<T>(r);
  if (!t)
    m.reject(command_error(m, "resource " + m.raw(key)->dump() + " is not " + std::string(what)));
  return t;
}

// A boolean argument; rejects and returns nullopt when missing or not a boolean.
std::optional<bool> required_bool(InvokeMessage& m, std::string_view key);

}  // namespace appframe::detail
