#include "appframe/invoke.h"

#include <cmath>
#include <limits>

#include "app_core.h"
#include "appframe/app.h"
#include "invoke_state.h"
#include "main_thread.h"
#include "texts.h"
#include "window_core.h"

namespace appframe {
namespace {

// Replies reach the page from the main thread; from elsewhere they are carried there.
void deliver(InvokeState& state, bool ok, std::string payload) {
  if (state.replied.exchange(true)) return;
  std::unique_ptr<ReplyChannel> channel = std::move(state.channel);
  if (!channel) return;
  if (on_main_thread()) {
    channel->send(ok, std::move(payload));
    return;
  }
  detail::post_to_main([channel = std::move(channel), ok, payload = std::move(payload)]() mutable {
    channel->send(ok, std::move(payload));
  });
}

std::string dump(const nlohmann::json& value) {
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

InvokeMessage::InvokeMessage(std::unique_ptr<InvokeState> state) : state_(std::move(state)) {}
InvokeMessage::InvokeMessage(InvokeMessage&&) noexcept = default;

InvokeMessage& InvokeMessage::operator=(InvokeMessage&& other) noexcept {
  if (this != &other) {
    if (state_ && !state_->replied) deliver(*state_, false, texts::dropped(state_->command));
    state_ = std::move(other.state_);
  }
  return *this;
}

InvokeMessage::~InvokeMessage() {
  if (state_ && !state_->replied) deliver(*state_, false, texts::dropped(state_->command));
}

const std::string& InvokeMessage::command() const {
  return state_->command;
}

const nlohmann::json* InvokeMessage::arguments() const {
  return state_->arguments ? &*state_->arguments : nullptr;
}

const std::string* InvokeMessage::body() const {
  return state_->arguments ? nullptr : &state_->body;
}

const nlohmann::json* InvokeMessage::raw(std::string_view key) const {
  if (!state_->arguments || !state_->arguments->is_object()) return nullptr;
  auto it = state_->arguments->find(key);
  return it == state_->arguments->end() ? nullptr : &*it;
}

Result<std::string> InvokeMessage::required_string(std::string_view key) const {
  if (!state_->arguments)
    return fail(texts::invalid_argument(command(), key, "the body is raw bytes"));
  const nlohmann::json* v = raw(key);
  if (!v) return fail(texts::invalid_argument(command(), key, "missing"));
  if (!v->is_string()) return fail(texts::invalid_argument(command(), key, "expected a string"));
  return v->get<std::string>();
}

Result<std::optional<std::string>> InvokeMessage::optional_string(std::string_view key) const {
  if (!state_->arguments)
    return fail(texts::invalid_argument(command(), key, "the body is raw bytes"));
  const nlohmann::json* v = raw(key);
  if (!v || v->is_null()) return std::optional<std::string>{};
  if (!v->is_string()) return fail(texts::invalid_argument(command(), key, "expected a string"));
  return std::optional<std::string>(v->get<std::string>());
}

Result<std::optional<double>> InvokeMessage::optional_double(std::string_view key) const {
  if (!state_->arguments)
    return fail(texts::invalid_argument(command(), key, "the body is raw bytes"));
  const nlohmann::json* v = raw(key);
  if (!v || v->is_null()) return std::optional<double>{};
  if (!v->is_number()) return fail(texts::invalid_argument(command(), key, "expected a number"));
  return std::optional<double>(v->get<double>());
}

Result<std::optional<float>> InvokeMessage::optional_float(std::string_view key) const {
  auto d = optional_double(key);
  if (!d) return std::unexpected(d.error());
  if (!*d) return std::optional<float>{};
  return std::optional<float>(static_cast<float>(**d));
}

Result<std::optional<std::uint64_t>> InvokeMessage::optional_u64(std::string_view key) const {
  if (!state_->arguments)
    return fail(texts::invalid_argument(command(), key, "the body is raw bytes"));
  const nlohmann::json* v = raw(key);
  if (!v || v->is_null()) return std::optional<std::uint64_t>{};
  if (v->is_number_unsigned()) return std::optional<std::uint64_t>(v->get<std::uint64_t>());
  if (v->is_number_integer()) {
    return fail(texts::invalid_argument(command(), key, "expected a non-negative integer"));
  }
  if (v->is_number_float()) {
    // A page's JSON may write a whole number as 5.0 or 1e3.
    double d = v->get<double>();
    if (std::isfinite(d) && d >= 0 && std::floor(d) == d && d < 18446744073709551616.0) {
      return std::optional<std::uint64_t>(static_cast<std::uint64_t>(d));
    }
  }
  return fail(texts::invalid_argument(command(), key, "expected a non-negative integer"));
}

Result<Window> InvokeMessage::window() const {
  auto core = state_->window.lock();
  if (!core || !core->alive) return fail(texts::window_gone(state_->webview_label));
  return Window(std::move(core));
}

const std::string& InvokeMessage::webview_label() const {
  return state_->webview_label;
}

const std::string& InvokeMessage::caller_address() const {
  return state_->caller_address;
}

App InvokeMessage::app() const {
  return App(state_->app);
}

void InvokeMessage::resolve(nlohmann::json value) {
  deliver(*state_, true, dump(value));
}

void InvokeMessage::resolve_json_text(std::string json_text) {
  deliver(*state_, true, std::move(json_text));
}

void InvokeMessage::reject(std::string text) {
  deliver(*state_, false, std::move(text));
}

void InvokeMessage::reject_not_found() {
  reject(texts::not_found(command()));
}

void InvokeMessage::reply(const Result<nlohmann::json>& result) {
  if (result) {
    resolve(*result);
  } else {
    reject(result.error().message);
  }
}

bool InvokeMessage::replied() const {
  return state_->replied;
}

}  // namespace appframe
