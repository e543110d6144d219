// What a Window handle points at. The GTK pointers are touched on the main thread only.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "appframe/window.h"
#include "weburl/url.h"

typedef struct _WebKitUserContentManager WebKitUserContentManager;

namespace appframe {

struct AppCore;

struct WindowCore {
  std::string label;
  std::weak_ptr<AppCore> app;
  std::weak_ptr<WindowCore> self;
  std::atomic<bool> alive{true};

  // Main thread only.
  GtkWindow* window = nullptr;
  WebKitWebView* view = nullptr;
  std::vector<std::function<void(WindowEvent)>> listeners;
  // Page listeners registered through the event plugin: event name -> listener ids. A new
  // document starts with none.
  std::map<std::string, std::set<std::uint64_t>, std::less<>> page_listeners;
  // The last calling address and its parse, so repeated calls from one page parse once.
  std::string caller_href;
  std::optional<weburl::Url> caller_url;
};

}  // namespace appframe
