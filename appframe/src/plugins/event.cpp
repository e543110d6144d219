// The event plugin: page listeners, and events sent by pages.
#include <cstdint>

#include "app_core.h"
#include "events.h"
#include "plugins/registry.h"
#include "window_core.h"

namespace appframe::detail {
namespace {

// The calling window's core; the plugin runs on the main thread inside the call.
std::shared_ptr<WindowCore> caller(InvokeMessage& m) {
  auto core = m.app().core()->find_window(m.webview_label());
  // Rejects here, so listen and unlisten only have to return when they get null.
  if (!core) m.reject("window " + m.webview_label() + " is gone");
  return core;
}

// A name that could not be read comes back with required_string's own error; only one that was
// read is checked for its form. Rejecting the call is left to the command.
Result<std::string> event_name(InvokeMessage& m, std::string_view key) {
  auto name = m.required_string(key);
  if (name && !valid_event_name(*name)) {
    return fail("command " + m.command() + ": invalid argument " + std::string(key) +
                ": not an event name");
  }
  return name;
}

void listen(InvokeMessage& m) {
  auto name = event_name(m, "event");
  if (!name) return m.reject(name.error().message);
  auto id = m.optional_u64("handler");
  if (!id) return m.reject(id.error().message);
  // Two layers: the outer result fails on a value that cannot be read, the inner optional is empty
  // when none was given.
  if (!*id) return m.reject("command " + m.command() + ": invalid argument handler: missing");
  auto core = caller(m);
  if (!core) return;
  core->callers_listeners()[*name].insert(**id);
  // The reply is the handler id itself, the value unlisten takes back as eventId.
  m.resolve(**id);
}

void unlisten(InvokeMessage& m) {
  auto name = event_name(m, "event");
  if (!name) return m.reject(name.error().message);
  auto id = m.optional_u64("eventId");
  if (!id) return m.reject(id.error().message);
  auto core = caller(m);
  if (!core) return;
  // When the listeners held now are not this caller's, the call still succeeds but leaves them
  // alone.
  if (!core->caller_owns_listeners()) return m.resolve(nullptr);
  if (auto it = core->page_listeners.find(*name); it != core->page_listeners.end()) {
    // With eventId 7 only handler 7 goes, and the event's entry follows once no handler is left in
    // it. Without an eventId the whole entry goes at once.
    if (*id) it->second.erase(**id);
    if (!*id || it->second.empty()) core->page_listeners.erase(it);
  }
  m.resolve(nullptr);
}

// A call without a payload sends JSON null.
nlohmann::json payload_of(InvokeMessage& m) {
  const nlohmann::json* p = m.raw("payload");
  return p ? *p : nlohmann::json(nullptr);
}

void emit(InvokeMessage& m) {
  auto name = event_name(m, "event");
  if (!name) return m.reject(name.error().message);
  auto r = emit_event(m.app().core(), {}, *name, payload_of(m));
  if (!r) return m.reject(r.error().message);
  m.resolve(nullptr);
}

void emit_to(InvokeMessage& m) {
  auto target = m.required_string("target");
  if (!target) return m.reject(target.error().message);
  auto name = event_name(m, "event");
  if (!name) return m.reject(name.error().message);
  if (target->empty())
    return m.reject("command " + m.command() + ": invalid argument target: empty");
  auto r = emit_event(m.app().core(), *target, *name, payload_of(m));
  if (!r) return m.reject(r.error().message);
  m.resolve(nullptr);
}

}  // namespace

Plugin event_plugin() {
  return Plugin{"event",
                {{"listen", listen}, {"unlisten", unlisten}, {"emit", emit}, {"emit_to", emit_to}}};
}

}  // namespace appframe::detail
