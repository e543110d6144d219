// The application's shared state behind App, Application and Window handles.
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <typeindex>

#include "appframe/app.h"
#include "plugins/registry.h"

typedef struct _WebKitWebContext WebKitWebContext;
typedef struct _WebKitWebsiteDataManager WebKitWebsiteDataManager;

namespace appframe {

struct WindowCore;

struct AppCore {
  AppContext context;
  CommandHandler handler;
  SetupStep setup;
  detail::PluginRegistry plugins;
  std::weak_ptr<AppCore> self;

  // Guards windows, reserved labels and managed state; never held across a GTK call.
  std::mutex mu;
  std::map<std::string, std::shared_ptr<WindowCore>, std::less<>> windows;
  std::set<std::string, std::less<>> reserved_labels;  // windows being built
  std::map<std::type_index, std::shared_ptr<void>> state;

  std::atomic<int> exit_code{0};
  std::atomic<bool> exit_requested{false};
  bool running = false;  // main thread only: the loop has been entered

  // Main thread only; created by the builder, kept for the life of the process.
  WebKitWebContext* web_context = nullptr;
  WebKitWebsiteDataManager* data_manager = nullptr;

  std::shared_ptr<WindowCore> find_window(std::string_view label);
};

// Ends the loop (main thread): with the code of an exit request, else 0.
void quit_main_loop(AppCore& core);

}  // namespace appframe
