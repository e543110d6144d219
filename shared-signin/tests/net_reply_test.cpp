/*
 * Checks how read_json_reply sorts an answer that has already been received, without any network.
 * Each table row gives a status, a body and whether that body is complete, together with the
 * expected failure or none, and one test body runs for every row. Between them the rows require
 * that the status is judged before the body and that a 2xx answer passes only with a complete body
 * that is JSON.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "shared_signin/net.h"

namespace kavro::signin {
namespace {

struct ReplyCase {
  const char* name;
  long status;
  std::string body;
  bool complete;
  std::optional<NetFailure> failure;  // nullopt: the body comes back as JSON
};

class ReadJsonReply : public testing::TestWithParam<ReplyCase> {};

TEST_P(ReadJsonReply, ClassifiesStatusAndBody) {
  const auto& c = GetParam();
  auto reply = read_json_reply(HttpAnswer{c.status, c.body, c.complete});
  if (c.failure) {
    ASSERT_FALSE(reply);
    EXPECT_EQ(reply.error(), *c.failure);
  } else {
    ASSERT_TRUE(reply);
    // Compares parsed values, so spacing and key order do not matter.
    EXPECT_EQ(*reply, nlohmann::json::parse(c.body));
  }
}

// Both edges of the success range are covered: 200 and 299 pass, 199 and 300 do not. The body of
// `body_cut_short` is valid JSON, so only the flag can make it fail.
INSTANTIATE_TEST_SUITE_P(
    Table, ReadJsonReply,
    testing::Values(ReplyCase{"ok_object", 200, R"({"a":1})", true, std::nullopt},
                    ReplyCase{"ok_299_array", 299, "[1]", true, std::nullopt},
                    ReplyCase{"ok_scalar", 201, "5", true, std::nullopt},
                    ReplyCase{"status_401", 401, R"({"a":1})", true, NetFailure::refused},
                    ReplyCase{"status_403_body_not_read", 403, "", false, NetFailure::refused},
                    ReplyCase{"status_199", 199, "{}", true, NetFailure::unreachable},
                    ReplyCase{"status_300", 300, "{}", true, NetFailure::unreachable},
                    ReplyCase{"status_302", 302, "{}", true, NetFailure::unreachable},
                    ReplyCase{"status_404", 404, "{}", true, NetFailure::unreachable},
                    ReplyCase{"status_500", 500, "{}", true, NetFailure::unreachable},
                    ReplyCase{"not_json", 200, "<html>", true, NetFailure::bad_response},
                    ReplyCase{"empty_body", 200, "", true, NetFailure::bad_response},
                    ReplyCase{"json_then_text", 200, "{} x", true, NetFailure::bad_response},
                    ReplyCase{"body_cut_short", 200, R"({"a":1})", false,
                              NetFailure::bad_response}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kavro::signin
