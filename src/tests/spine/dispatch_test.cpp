// The dispatcher's answer for names that are not the shell's, in both of its forms.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "main/dispatch_command.h"
#include "main_thread.h"
#include "support/recorded_message.h"

namespace kavro {
namespace {

using appframe_test::SentReply;

appframe::InvokeMessage message(const std::string& command, std::shared_ptr<SentReply> sent) {
  return appframe_test::recorded_message(command, nlohmann::json::object(), std::move(sent));
}

class Dispatch : public testing::Test {
 protected:
  // Replies are then sent at once, on this thread.
  static void SetUpTestSuite() { appframe::detail::adopt_main_thread(); }
};

const char* const kNotCommands[] = {
    "TTS_STOP",         "tts_stop ", "kavro_gate", "zelu_devtools", "zelu_private_window",
    "zelu_set_options", ""};

// The by-reference form leaves the message to the layer, which rejects it as "not found".
TEST_F(Dispatch, LeavesUnknownNamesUnanswered) {
  for (const std::string name : kNotCommands) {
    auto sent = std::make_shared<SentReply>();
    auto msg = message(name, sent);
    EXPECT_FALSE(dispatch_command(msg)) << name;
    EXPECT_FALSE(msg.moved_from()) << name;
    EXPECT_EQ(sent->count, 0) << name;
  }
}

// The by-value form cannot hand the message back, so it gives the same rejection itself
// rather than letting the message end unanswered.
TEST_F(Dispatch, OnceRejectsUnknownNamesAsNotFound) {
  for (const std::string name : kNotCommands) {
    auto sent = std::make_shared<SentReply>();
    EXPECT_FALSE(dispatch_command_once(message(name, sent))) << name;
    EXPECT_EQ(sent->count, 1) << name;
    EXPECT_FALSE(sent->ok) << name;
    EXPECT_EQ(sent->payload, "command " + name + " not found");
  }
}

// A command of the shell is answered by its own body: here the window it needs is missing.
TEST_F(Dispatch, OnceHandsCommandsToTheirBodies) {
  auto sent = std::make_shared<SentReply>();
  EXPECT_TRUE(dispatch_command_once(message("kavro_app_ready", sent)));
  EXPECT_EQ(sent->count, 1);
  EXPECT_FALSE(sent->ok);
  EXPECT_EQ(sent->payload.find("not found"), std::string::npos) << sent->payload;
  EXPECT_EQ(sent->payload.find("without a reply"), std::string::npos) << sent->payload;
}

}  // namespace
}  // namespace kavro
