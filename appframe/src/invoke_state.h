// The inside of an InvokeMessage: what the bridge hands over and how the reply goes back.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace appframe {

struct AppCore;
struct WindowCore;

// Carries one reply to the page. send() runs on the main thread; the channel's own
// destructor must be safe on any thread.
class ReplyChannel {
 public:
  virtual ~ReplyChannel() = default;
  // ok: `payload` is JSON text; else it is the rejection text.
  virtual void send(bool ok, std::string payload) = 0;
};

struct InvokeState {
  std::string command;
  std::optional<nlohmann::json> arguments;  // nullopt: raw body
  std::string body;
  std::weak_ptr<WindowCore> window;
  std::string webview_label;
  std::string caller_address;  // the calling document's own address, as the access check read it
  std::shared_ptr<AppCore> app;
  std::unique_ptr<ReplyChannel> channel;
  std::atomic<bool> replied{false};
};

}  // namespace appframe
