// The command bridge: page -> access check -> handler or plugin -> reply, and events back.
#pragma once

#include <memory>
#include <string_view>

#include <nlohmann/json.hpp>

typedef struct _WebKitUserContentManager WebKitUserContentManager;
typedef struct _WebKitWebView WebKitWebView;

namespace appframe {
struct WindowCore;
}

namespace appframe::detail {

// The layer's script world: the message handler and the carrying script live only there,
// in the top frame, so no frame but the top one can reach the handler.
inline constexpr char kWorldName[] = "appframe";
inline constexpr char kHandlerName[] = "appframe_bridge";

// Registers the handler and the carrying script on a new web view's content manager (main
// thread), before the view exists.
void attach_bridge(WebKitUserContentManager* ucm, const std::shared_ptr<WindowCore>& window);

// Hands one event to the listeners of the window's page (main thread); a document other
// than the one that registered them drops it.
void deliver_event(WindowCore& window, std::string_view event, const nlohmann::json& payload);
// A payload as compact JSON text (invalid UTF-8 replaced).
std::string event_payload_text(const nlohmann::json& payload);
// The same with the payload as JSON text, passed on as written (key order kept).
void deliver_event_text(WindowCore& window, std::string_view event, std::string_view payload_json);

// The script that runs in the layer's world (embedded at build time).
std::string_view bridge_world_script();

}  // namespace appframe::detail
