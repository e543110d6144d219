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
  std::optional<std::pair<int, int>> min_inner_size;  // the builder's hint, if any
  std::vector<std::function<void(WindowEvent)>> listeners;
  // Page listeners registered through the event plugin: event name -> listener ids, all of
  // one document, `listeners_document` (the bridge world's id of it). A new document starts
  // with none; events are handed only to that document, so one that replaced it while
  // deliveries were on their way drops them.
  std::map<std::string, std::set<std::uint64_t>, std::less<>> page_listeners;
  std::string listeners_document;
  // The document of the call being handled now (set by the bridge around each call).
  std::string calling_document;

  // The listeners of the calling document; those of an earlier one are dropped first.
  std::map<std::string, std::set<std::uint64_t>, std::less<>>& callers_listeners() {
    if (listeners_document != calling_document) {
      page_listeners.clear();
      listeners_document = calling_document;
    }
    return page_listeners;
  }
  // False when the listeners held are another document's.
  bool caller_owns_listeners() const { return listeners_document == calling_document; }
  // The last calling address and its parse, so repeated calls from one page parse once.
  std::string caller_href;
  std::optional<weburl::Url> caller_url;
};

}  // namespace appframe
