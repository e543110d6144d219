// Argument conventions and the reply channel of an invoke message, without a web view.
#include <gtest/gtest.h>

#include <glib.h>

#include <thread>

#include "appframe/app.h"
#include "appframe/invoke.h"
#include "main_thread.h"
#include "support/recorded_message.h"

using nlohmann::json;

namespace {

using Sent = appframe_test::SentReply;

appframe::InvokeMessage message(std::optional<json> args, std::shared_ptr<Sent> sent,
                                std::string command = "cmd") {
  return appframe_test::recorded_message(std::move(command), std::move(args), std::move(sent));
}

class InvokeMessageTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { appframe::detail::adopt_main_thread(); }
  std::shared_ptr<Sent> sent = std::make_shared<Sent>();
};

// What a helper gave: its value as JSON (null for "not given"), or its error text.
using Helper = json (*)(const appframe::InvokeMessage&);
template <class R>
json as_json(const R& r) {
  if (!r) return json{{"error", r.error().message}};
  if constexpr (requires { r->has_value(); }) {
    return *r ? json(**r) : json(nullptr);
  } else {
    return json(*r);
  }
}

struct ArgCase {
  const char* name;
  Helper helper;
  const char* args;  // JSON text of the argument object; nullptr: a raw byte body
  json expected;
};

const Helper kString = [](const appframe::InvokeMessage& m) {
  return as_json(m.required_string("v"));
};
const Helper kOptString = [](const appframe::InvokeMessage& m) {
  return as_json(m.optional_string("v"));
};
const Helper kDouble = [](const appframe::InvokeMessage& m) {
  return as_json(m.optional_double("v"));
};
const Helper kFloat = [](const appframe::InvokeMessage& m) {
  return as_json(m.optional_float("v"));
};
const Helper kU64 = [](const appframe::InvokeMessage& m) { return as_json(m.optional_u64("v")); };

json err(const char* why) {
  return {{"error", std::string("command cmd: invalid argument v: ") + why}};
}

TEST_F(InvokeMessageTest, ArgumentConventions) {
  const ArgCase cases[] = {
      {"string", kString, R"({"v":"x"})", "x"},
      {"string empty", kString, R"({"v":""})", ""},
      {"string missing", kString, R"({})", err("missing")},
      {"string null", kString, R"({"v":null})", err("expected a string")},
      {"string number", kString, R"({"v":5})", err("expected a string")},
      {"string raw body", kString, nullptr, err("the body is raw bytes")},
      {"opt string absent", kOptString, R"({})", nullptr},
      {"opt string null", kOptString, R"({"v":null})", nullptr},
      {"opt string given", kOptString, R"({"v":"a"})", "a"},
      {"opt string bool", kOptString, R"({"v":true})", err("expected a string")},
      {"double int", kDouble, R"({"v":3})", 3.0},
      {"double fraction", kDouble, R"({"v":-2.5})", -2.5},
      {"double null", kDouble, R"({"v":null})", nullptr},
      {"double string", kDouble, R"({"v":"1"})", err("expected a number")},
      {"double array", kDouble, R"({"v":[1]})", err("expected a number")},
      {"float", kFloat, R"({"v":0.5})", 0.5},
      {"float string", kFloat, R"({"v":"fast"})", err("expected a number")},
      {"u64 zero", kU64, R"({"v":0})", 0},
      {"u64 max", kU64, R"({"v":18446744073709551615})", 18446744073709551615ull},
      {"u64 whole float", kU64, R"({"v":1e3})", 1000},
      {"u64 absent", kU64, R"({})", nullptr},
      {"u64 null", kU64, R"({"v":null})", nullptr},
      {"u64 negative", kU64, R"({"v":-1})", err("expected a non-negative integer")},
      {"u64 fraction", kU64, R"({"v":2.5})", err("expected a non-negative integer")},
      {"u64 too big", kU64, R"({"v":1e20})", err("expected a non-negative integer")},
      {"u64 string", kU64, R"({"v":"5"})", err("expected a non-negative integer")},
      {"u64 raw body", kU64, nullptr, err("the body is raw bytes")},
  };
  for (const auto& c : cases) {
    std::optional<json> args;
    if (c.args) args = json::parse(c.args);
    auto m = message(args, sent);
    EXPECT_EQ(c.helper(m), c.expected) << c.name;
    m.resolve(nullptr);
  }
}

TEST_F(InvokeMessageTest, RawLookupAndBody) {
  auto m = message(json{{"a", {{"b", 1}}}}, sent);
  ASSERT_NE(m.raw("a"), nullptr);
  EXPECT_EQ(*m.raw("a"), json({{"b", 1}}));
  EXPECT_EQ(m.raw("z"), nullptr);
  EXPECT_EQ(m.body(), nullptr);
  auto raw = message(std::nullopt, sent);
  EXPECT_EQ(raw.raw("a"), nullptr);
  EXPECT_EQ(raw.arguments(), nullptr);
  ASSERT_NE(raw.body(), nullptr);
}

TEST_F(InvokeMessageTest, OnlyTheFirstReplyCounts) {
  {
    auto m = message(json::object(), sent);
    m.resolve({{"k", "v"}});
    m.reject("late");
    m.resolve(1);
    EXPECT_TRUE(m.replied());
  }
  EXPECT_EQ(sent->count, 1);
  EXPECT_TRUE(sent->ok);
  EXPECT_EQ(sent->payload, R"({"k":"v"})");
}

TEST_F(InvokeMessageTest, DroppedUnansweredRejects) {
  { auto m = message(json::object(), sent, "slow_cmd"); }
  EXPECT_EQ(sent->count, 1);
  EXPECT_FALSE(sent->ok);
  EXPECT_EQ(sent->payload, "command slow_cmd ended without a reply");
}

TEST_F(InvokeMessageTest, MovedMessageRepliesOnceFromItsNewOwner) {
  auto m = message(json::object(), sent);
  appframe::InvokeMessage moved = std::move(m);
  EXPECT_TRUE(m.moved_from());
  moved.reject("busy");
  EXPECT_EQ(sent->count, 1);
  EXPECT_EQ(sent->payload, "busy");
}

TEST_F(InvokeMessageTest, InvalidUtf8InAReplyIsReplacedNotThrown) {
  auto m = message(json::object(), sent);
  m.resolve(std::string("a\xff") + "b");
  EXPECT_TRUE(sent->ok);
  EXPECT_EQ(sent->payload,
            "\"a\xEF\xBF\xBD"
            "b\"");
}

TEST_F(InvokeMessageTest, ReplyFromAnotherThreadIsSentOnTheMainThread) {
  auto m = message(json::object(), sent);
  std::thread([m = std::move(m)]() mutable { m.resolve(7); }).join();
  for (int i = 0; i < 100 && sent->count == 0; ++i) g_main_context_iteration(nullptr, FALSE);
  EXPECT_EQ(sent->count, 1);
  EXPECT_TRUE(sent->on_main);
  EXPECT_EQ(sent->payload, "7");
}

}  // namespace
