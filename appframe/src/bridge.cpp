#include "bridge.h"

#include <exception>
#include <string>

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
      webkit_script_message_reply_return_error_message(reply_, payload.c_str());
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

void refuse(WebKitScriptMessageReply* reply, const std::string& text) {
  webkit_script_message_reply_return_error_message(reply, text.c_str());
}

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

// Reads the arguments: top-level strings straight from the JavaScript value (a large string
// never makes a trip through JSON text), everything else through JSON. Empty on success,
// else the rejection text.
std::string read_arguments(JSCValue* args, JSCContext* context, InvokeState& state) {
  if (jsc_value_is_undefined(args) || jsc_value_is_null(args)) {
    state.arguments = nlohmann::json::object();
    return {};
  }
  if (!jsc_value_is_object(args) || jsc_value_is_array(args) || jsc_value_is_function(args)) {
    return "the arguments of command " + state.command + " must be an object";
  }
  nlohmann::json object = nlohmann::json::object();
  g_auto(GStrv) names = jsc_value_object_enumerate_properties(args);
  for (char** name = names; name && *name; ++name) {
    g_autoptr(JSCValue) value = jsc_value_object_get_property(args, *name);
    if (jsc_value_is_undefined(value)) continue;
    if (jsc_value_is_string(value)) {
      object[*name] = js_string(value);
      continue;
    }
    g_autofree char* json = jsc_value_to_json(value, 0);
    if (jsc_context_get_exception(context) || !json) {
      jsc_context_clear_exception(context);
      return texts::invalid_argument(state.command, *name, "not representable as JSON");
    }
    nlohmann::json parsed = nlohmann::json::parse(json, nullptr, false);
    if (parsed.is_discarded()) {
      return texts::invalid_argument(state.command, *name, "not representable as JSON");
    }
    object[*name] = std::move(parsed);
  }
  state.arguments = std::move(object);
  return {};
}

// The caller's address, parsed once per page rather than once per call.
const weburl::Url* caller_url(WindowCore& window, const char* href) {
  if (window.caller_href != href) {
    window.caller_href = href;
    window.caller_url = weburl::parse(window.caller_href);
  }
  return window.caller_url ? &*window.caller_url : nullptr;
}

void handle_call(WindowCore& window, JSCValue* message, WebKitScriptMessageReply* reply) {
  std::shared_ptr<AppCore> app = window.app.lock();
  if (!app || !window.alive) {
    refuse(reply, texts::window_gone(window.label));
    return;
  }
  JSCContext* context = jsc_value_get_context(message);
  if (!jsc_value_is_object(message)) {
    refuse(reply, texts::malformed());
    return;
  }
  g_autoptr(JSCValue) command = jsc_value_object_get_property(message, "c");
  g_autoptr(JSCValue) address = jsc_value_object_get_property(message, "u");
  g_autoptr(JSCValue) args = jsc_value_object_get_property(message, "a");
  g_autoptr(JSCValue) bytes = jsc_value_object_get_property(message, "b");
  if (!jsc_value_is_string(command) || !jsc_value_is_string(address)) {
    refuse(reply, texts::malformed());
    return;
  }
  std::string name = js_string(command);
  g_autofree char* href = jsc_value_to_string(address);

  const weburl::Url* url = caller_url(window, href);
  if (!url) {
    refuse(reply, texts::refused(name));
    return;
  }
  PageOrigin origin;
  origin.local = url->scheme() == kAssetScheme && url->host() && *url->host() == kAssetHost;
  origin.remote = origin.local ? nullptr : url;
  if (check_access(app->context.access, name, window.label, window.label, origin) !=
      Access::Allowed) {
    refuse(reply, texts::refused(name));
    return;
  }

  auto state = std::make_unique<InvokeState>();
  state->command = std::move(name);
  if (jsc_value_is_string(bytes)) {
    if (!text_to_bytes(js_string(bytes), state->body)) {
      refuse(reply, texts::malformed());
      return;
    }
  } else if (std::string error = read_arguments(args, context, *state); !error.empty()) {
    refuse(reply, error);
    return;
  }
  state->webview_label = window.label;
  state->app = app;
  state->channel = std::make_unique<PageReply>(reply, context);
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
      invoke.reject(texts::not_found(invoke.command()));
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

void deliver_event(WebKitWebView* view, std::string_view event, const nlohmann::json& payload) {
  auto dump = [](const nlohmann::json& v) {
    return v.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  };
  std::string script =
      "window.__appframe_deliver(" + dump(nlohmann::json(event)) + "," + dump(payload) + ");";
  webkit_web_view_evaluate_javascript(view, script.c_str(), static_cast<gssize>(script.size()),
                                      kWorldName, "appframe://event", nullptr, nullptr, nullptr);
}

}  // namespace appframe::detail
