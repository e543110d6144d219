// Invoke messages whose one reply is recorded instead of going to a page (test code only).
// They use the layer's internal message state, so a test includes appframe/src.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "appframe/app.h"
#include "appframe/invoke.h"
#include "invoke_state.h"
#include "main_thread.h"

namespace appframe_test {

struct SentReply {
  int count = 0;
  bool ok = false;
  std::string payload;  // JSON text, or the rejection text
  bool on_main = false;
};

class RecordingChannel : public appframe::ReplyChannel {
 public:
  explicit RecordingChannel(std::shared_ptr<SentReply> sent) : sent_(std::move(sent)) {}
  void send(bool ok, std::string payload) override {
    ++sent_->count;
    sent_->ok = ok;
    sent_->payload = std::move(payload);
    sent_->on_main = appframe::on_main_thread();
  }

 private:
  std::shared_ptr<SentReply> sent_;
};

// A message for `command` from a web view labelled "main" with no window; `args` nullopt
// stands for a raw byte body.
inline appframe::InvokeMessage recorded_message(std::string command,
                                                std::optional<nlohmann::json> args,
                                                std::shared_ptr<SentReply> sent) {
  auto state = std::make_unique<appframe::InvokeState>();
  state->command = std::move(command);
  state->arguments = std::move(args);
  state->webview_label = "main";
  state->channel = std::make_unique<RecordingChannel>(std::move(sent));
  return appframe::InvokeMessage(std::move(state));
}

}  // namespace appframe_test
