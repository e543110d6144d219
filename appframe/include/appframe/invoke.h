// One page command on its way to the command handler, and its reply channel.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "appframe/result.h"

namespace appframe {

class App;
class Window;
struct InvokeState;

// Exactly one reply goes back to the page. A message destroyed without a reply rejects the
// page's promise with a clear text. A message may be moved to another thread (a task) and
// replied from there; the layer carries the reply to the page on the main thread.
class InvokeMessage {
 public:
  explicit InvokeMessage(std::unique_ptr<InvokeState> state);
  InvokeMessage(InvokeMessage&&) noexcept;
  InvokeMessage& operator=(InvokeMessage&&) noexcept;
  ~InvokeMessage();

  const std::string& command() const;
  // The JSON arguments; nullptr when the page sent a raw byte body.
  const nlohmann::json* arguments() const;
  // The raw byte body (an ArrayBuffer or typed array from the page); nullptr for JSON.
  const std::string* body() const;

  // Argument helpers. Each failure is the layer's invalid-argument error naming the command
  // and the key. Absent and null count as "not given" for the optional forms.
  Result<std::string> required_string(std::string_view key) const;
  Result<std::optional<std::string>> optional_string(std::string_view key) const;
  Result<std::optional<double>> optional_double(std::string_view key) const;
  Result<std::optional<float>> optional_float(std::string_view key) const;
  // Non-negative integers only; a negative number or a fraction is refused.
  Result<std::optional<std::uint64_t>> optional_u64(std::string_view key) const;
  // The raw JSON value under key; nullptr when absent or when the body is raw bytes.
  const nlohmann::json* raw(std::string_view key) const;

  // The window hosting the calling web view; an error when it has gone.
  Result<Window> window() const;
  const std::string& webview_label() const;
  // The address of the document that made the call, the one the access check judged: the
  // page on screen when it called, whatever the web view has started loading since.
  const std::string& caller_address() const;
  App app() const;

  // Replies. Only the first reply counts; later ones are ignored.
  void resolve(nlohmann::json value);
  void resolve_json_text(std::string json_text);
  void reject(std::string text);
  // The layer's "not found" rejection naming the command, as a handler's false answer gets.
  void reject_not_found();
  void reply(const Result<nlohmann::json>& result);
  bool replied() const;
  // True once the message has been moved away; nothing else may be called on it then.
  bool moved_from() const noexcept { return !state_; }

 private:
  std::unique_ptr<InvokeState> state_;
};

// The command handler: true when it handled the command (it has replied, or a task it
// started will); false leaves the message unreplied and the layer rejects it with its
// "not found" text. A handler that handles may move the message away.
using CommandHandler = std::function<bool(InvokeMessage&)>;

}  // namespace appframe
