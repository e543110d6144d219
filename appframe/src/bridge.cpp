#include "bridge.h"

#include <cmath>
#include <cstdint>
#include <exception>
#include <string>
#include <vector>

#include <webkit2/webkit2.h>

#include "app_core.h"
#include "appframe/access.h"
#include "asset_scheme.h"
#include "invoke_state.h"
#include "main_thread.h"
#include "texts.h"
#include "window_core.h"

#ifndef APPFRAME_HAVE_ACCESS_CHECK
// Built without the access check: no call is let through.
namespace appframe {
Access check_access(const CommandAccessTable&, std::string_view, std::string_view, std::string_view,
                    const PageOrigin&) {
  return Access::Refused;
}
}  // namespace appframe
#endif

namespace appframe::detail {

extern const std::string_view kBridgeWorldScript;

namespace {

// The reply takes C text: a NUL (a page may put one in a command's name) is written out as
// \u0000, so the text the page gets is not cut short there.
void refuse(WebKitScriptMessageReply* reply, std::string text) {
  for (std::size_t at = 0; (at = text.find('\0', at)) != std::string::npos; at += 6)
    text.replace(at, 1, "\\u0000");
  webkit_script_message_reply_return_error_message(reply, text.c_str());
}

// The page's reply object and the world's context; released on the main thread only.
class PageReply final : public ReplyChannel {
 public:
  PageReply(WebKitScriptMessageReply* reply, JSCContext* context)
      : reply_(webkit_script_message_reply_ref(reply)),
        context_(JSC_CONTEXT(g_object_ref(context))) {}
  ~PageReply() override {
    auto release = [reply = reply_, context = context_] {
      webkit_script_message_reply_unref(reply);
      g_object_unref(context);
    };
    if (on_main_thread()) {
      release();
    } else {
      // Once the loop is gone the process is ending; the two references are left behind.
      post_to_main(release);
    }
  }

  void send(bool ok, std::string payload) override {
    if (!ok) {
      refuse(reply_, payload);
      return;
    }
    if (payload == "null") {
      g_autoptr(JSCValue) null = jsc_value_new_null(context_);
      webkit_script_message_reply_return_value(reply_, null);
      return;
    }
    g_autoptr(JSCValue) value = jsc_value_new_from_json(context_, payload.c_str());
    if (jsc_context_get_exception(context_) || !value) {
      jsc_context_clear_exception(context_);
      webkit_script_message_reply_return_error_message(reply_, "the command's reply is not JSON");
      return;
    }
    webkit_script_message_reply_return_value(reply_, value);
  }

 private:
  WebKitScriptMessageReply* reply_;
  JSCContext* context_;
};

std::string js_string(JSCValue* value) {
  g_autoptr(GBytes) bytes = jsc_value_to_string_as_bytes(value);
  if (!bytes) return {};
  gsize size = 0;
  const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
  return std::string(data ? data : "", size);
}

// A byte body arrives as text of one character (U+0000 to U+00FF) per byte, in UTF-8.
bool text_to_bytes(const std::string& text, std::string& out) {
  out.clear();
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if ((c == 0xC2 || c == 0xC3) && i + 1 < text.size()) {
      auto next = static_cast<unsigned char>(text[++i]);
      if ((next & 0xC0) != 0x80) return false;
      out.push_back(static_cast<char>(((c & 0x03) << 6) | (next & 0x3F)));
    } else {
      return false;
    }
  }
  return true;
}

// One call as the layer's world sends it: a JSON text {c, u, d, a, p, b}, alone or followed by
// strings of their own: the values of the keys named in p (large strings, read straight
// from the JavaScript value), then the byte body when b is set.
struct CallMessage {
  nlohmann::json header;
  std::vector<JSCValue*> extra;  // owned; released by the destructor
  CallMessage() = default;
  CallMessage(const CallMessage&) = delete;
  CallMessage& operator=(const CallMessage&) = delete;
  ~CallMessage() {
    for (JSCValue* v : extra) g_object_unref(v);
  }
};

// False when the message is not of that shape.
bool read_message(JSCValue* message, CallMessage& out) {
  std::string header_text;
  if (jsc_value_is_string(message)) {
    header_text = js_string(message);
  } else if (jsc_value_is_array(message)) {
    g_autoptr(JSCValue) length = jsc_value_object_get_property(message, "length");
    double n = jsc_value_to_double(length);
    if (!(n >= 1 && n <= 65)) return false;
    g_autoptr(JSCValue) first = jsc_value_object_get_property_at_index(message, 0);
    if (!jsc_value_is_string(first)) return false;
    header_text = js_string(first);
    for (guint i = 1; i < static_cast<guint>(n); ++i) {
      JSCValue* v = jsc_value_object_get_property_at_index(message, i);
      out.extra.push_back(v);
      if (!jsc_value_is_string(v)) return false;
    }
  } else {
    return false;
  }
  out.header = nlohmann::json::parse(header_text, nullptr, false);
  const auto& h = out.header;
  if (!h.is_object()) return false;
  auto c = h.find("c");
  auto u = h.find("u");
  if (c == h.end() || !c->is_string() || u == h.end() || !u->is_string()) return false;
  std::size_t expected = 0;
  if (auto p = h.find("p"); p != h.end()) {
    if (!p->is_array()) return false;
    for (const auto& key : *p) {
      if (!key.is_string()) return false;
    }
    expected += p->size();
  }
  if (auto b = h.find("b"); b != h.end() && b->is_boolean() && b->get<bool>()) ++expected;
  return out.extra.size() == expected;
}

// Fills the message's arguments or body; empty on success, else the rejection text.
std::string take_arguments(CallMessage& message, InvokeState& state) {
  auto& h = message.header;
  if (auto b = h.find("b"); b != h.end() && b->is_boolean() && b->get<bool>()) {
    if (!text_to_bytes(js_string(message.extra.back()), state.body)) return texts::malformed();
    return {};
  }
  nlohmann::json args = nlohmann::json::object();
  if (auto a = h.find("a"); a != h.end() && !a->is_null()) {
    if (!a->is_object()) return "the arguments of command " + state.command + " must be an object";
    args = std::move(*a);
  }
  if (auto p = h.find("p"); p != h.end()) {
    if (!args.is_object())
      return "the arguments of command " + state.command + " must be an object";
    for (std::size_t i = 0; i < p->size(); ++i) {
      args[(*p)[i].get<std::string>()] = js_string(message.extra[i]);
    }
  }
  state.arguments = std::move(args);
  return {};
}

// The caller's address, parsed once per page rather than once per call.
const weburl::Url* caller_url(WindowCore& window, const std::string& href) {
  if (window.caller_href != href) {
    window.caller_href = href;
    window.caller_url = weburl::parse(window.caller_href);
  }
  return window.caller_url ? &*window.caller_url : nullptr;
}

// The layer's plugin commands always; the application's own while its description says so.
bool under_access_check(const AppContext& context, std::string_view command) {
  std::string_view plugin, plugin_command;
  return context.app_commands_checked || split_plugin_key(command, plugin, plugin_command);
}

void handle_call(WindowCore& window, JSCValue* js_message, WebKitScriptMessageReply* reply) {
  std::shared_ptr<AppCore> app = window.app.lock();
  if (!app || !window.alive) {
    refuse(reply, texts::window_gone(window.label));
    return;
  }
  CallMessage message;
  if (!read_message(js_message, message)) {
    refuse(reply, texts::malformed());
    return;
  }
  const std::string& name = message.header["c"].get_ref<const std::string&>();
  const std::string& href = message.header["u"].get_ref<const std::string&>();

  const weburl::Url* url = caller_url(window, href);
  if (!url) {
    refuse(reply, texts::refused(name));
    return;
  }
  PageOrigin origin;
  origin.local = url->scheme() == kAssetScheme && url->host() && *url->host() == kAssetHost;
  origin.remote = origin.local ? nullptr : url;
  if (under_access_check(app->context, name) &&
      check_access(app->context.access, name, window.label, window.label, origin) !=
          Access::Allowed) {
    refuse(reply, texts::refused(name));
    return;
  }

  auto d = message.header.find("d");
  window.calling_document =
      d != message.header.end() && d->is_string() ? d->get<std::string>() : "";

  auto state = std::make_unique<InvokeState>();
  state->command = name;
  if (std::string error = take_arguments(message, *state); !error.empty()) {
    refuse(reply, error);
    return;
  }
  state->webview_label = window.label;
  state->caller_address = href;
  state->app = app;
  state->channel = std::make_unique<PageReply>(reply, jsc_value_get_context(js_message));
  state->window = window.self;

  InvokeMessage invoke(std::move(state));
  std::string_view plugin_name, plugin_command;
  try {
    if (split_plugin_key(invoke.command(), plugin_name, plugin_command)) {
      dispatch_plugin(app->plugins, invoke);
      return;
    }
    bool handled = app->handler && app->handler(invoke);
    if (!handled && !invoke.moved_from() && !invoke.replied()) {
      invoke.reject_not_found();
    }
  } catch (const std::exception& e) {
    if (!invoke.moved_from()) invoke.reject("command " + invoke.command() + " failed: " + e.what());
  } catch (...) {
    if (!invoke.moved_from()) invoke.reject("command " + invoke.command() + " failed");
  }
}

gboolean on_script_message(WebKitUserContentManager*, JSCValue* message,
                           WebKitScriptMessageReply* reply, gpointer user_data) {
  auto* weak = static_cast<std::weak_ptr<WindowCore>*>(user_data);
  if (auto window = weak->lock()) {
    handle_call(*window, message, reply);
  } else {
    refuse(reply, texts::loop_gone());
  }
  return TRUE;
}

}  // namespace

std::string_view bridge_world_script() {
  return kBridgeWorldScript;
}

void attach_bridge(WebKitUserContentManager* ucm, const std::shared_ptr<WindowCore>& window) {
  std::string signal = std::string("script-message-with-reply-received::") + kHandlerName;
  g_signal_connect_data(
      ucm, signal.c_str(), G_CALLBACK(on_script_message), new std::weak_ptr<WindowCore>(window),
      [](gpointer data, GClosure*) { delete static_cast<std::weak_ptr<WindowCore>*>(data); },
      GConnectFlags(0));
  webkit_user_content_manager_register_script_message_handler_with_reply(ucm, kHandlerName,
                                                                         kWorldName);
  std::string source(kBridgeWorldScript);
  g_autoptr(WebKitUserScript) script = webkit_user_script_new_for_world(
      source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kWorldName, nullptr, nullptr);
  webkit_user_content_manager_add_script(ucm, script);
}

std::string event_payload_text(const nlohmann::json& payload) {
  return payload.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

void deliver_event(WindowCore& window, std::string_view event, const nlohmann::json& payload) {
  deliver_event_text(window, event, event_payload_text(payload));
}

void deliver_event_text(WindowCore& window, std::string_view event, std::string_view payload_json) {
  if (!window.view) return;
  std::string script =
      "window.__appframe_deliver(" + event_payload_text(nlohmann::json(window.listeners_document)) +
      "," + event_payload_text(nlohmann::json(event)) + "," + std::string(payload_json) + ");";
  webkit_web_view_evaluate_javascript(window.view, script.c_str(),
                                      static_cast<gssize>(script.size()), kWorldName,
                                      "appframe://event", nullptr, nullptr, nullptr);
}

}  // namespace appframe::detail
