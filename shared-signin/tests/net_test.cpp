// The sign-in API client against the sandbox's HTTPS origin, TLS verified as in production.
#include "shared_signin/net.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "harness/origin.h"

namespace kavro::signin {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

harness::ScriptedAnswer answer(int status, std::string body, int delay_ms = 0) {
  harness::ScriptedAnswer a;
  a.status = status;
  a.body = std::move(body);
  a.delay_ms = delay_ms;
  return a;
}

// The one request the origin received for `path`.
harness::RecordedRequest only_request(const std::string& path) {
  std::optional<harness::RecordedRequest> found;
  int count = 0;
  for (auto& r : harness::requests()) {
    if (r.path == path) {
      found = r;
      ++count;
    }
  }
  // EXPECT does not stop the test, so something must be returned even without a match. An empty
  // request then makes the caller's own checks fail, where reading an empty optional would not be
  // allowed. With several matches the last one is returned.
  EXPECT_EQ(count, 1) << path;
  return found.value_or(harness::RecordedRequest{});
}

// The origin is reset before each test because only_request counts what was recorded. GoogleTest
// builds a new fixture object per test, so each also starts with its own client.
class SigninApi : public testing::Test {
 protected:
  void SetUp() override { harness::reset_origin(); }
  SigninHttpClient client = signin_http_client();
};

TEST_F(SigninApi, ClientSettings) {
  const auto& s = client.settings();
  EXPECT_EQ(s.connect_timeout, std::optional<std::chrono::milliseconds>(4s));
  // The late-answer test is built around this limit; change its delay and lower bound along with
  // it.
  EXPECT_EQ(s.total_timeout, 8s);
  EXPECT_EQ(s.user_agent, std::optional<std::string>("KavroDesktop-Signin/0.1.0"));
}

TEST_F(SigninApi, MintSendsTheExactRequest) {
  harness::script_answer("POST", "/api/sso/ticket",
                         answer(200, R"({"ticket":"0123456789abcdef"})"));
  auto ticket = mint_ticket(client, "access-token.v1");
  ASSERT_TRUE(ticket);
  EXPECT_EQ(*ticket, "0123456789abcdef");
  auto r = only_request("/api/sso/ticket");
  EXPECT_EQ(r.method, "POST");
  EXPECT_EQ(r.host, "panel.kavro.test");
  // Compared as raw text, so key order and spacing are part of what is checked.
  EXPECT_EQ(r.body, R"({"panel":"zelu-desktop"})");
  EXPECT_EQ(r.headers["authorization"], "Bearer access-token.v1");
  EXPECT_EQ(r.headers["content-type"], "application/json");
  EXPECT_EQ(r.headers["user-agent"], "KavroDesktop-Signin/0.1.0");
  EXPECT_EQ(r.headers["accept"], "*/*");
  // libcurl can add an Expect header to a POST by itself, so its absence is checked. count() is
  // used because indexing a map would insert the missing key.
  EXPECT_EQ(r.headers.count("expect"), 0u);
}

struct MintCase {
  const char* name;
  int status;
  std::string body;
  std::optional<NetFailure> failure;
};

// Takes WithParamInterface instead of TestWithParam, which would bring in testing::Test a second
// time beside the one from SigninApi.
class MintReply : public SigninApi, public testing::WithParamInterface<MintCase> {};

TEST_P(MintReply, MapsTheAnswer) {
  const auto& c = GetParam();
  harness::script_answer("POST", "/api/sso/ticket", answer(c.status, c.body));
  auto ticket = mint_ticket(client, "tok");
  if (c.failure) {
    ASSERT_FALSE(ticket);
    EXPECT_EQ(ticket.error(), *c.failure);
  } else {
    EXPECT_TRUE(ticket);
  }
}

// The 403 row carries a ticket that would otherwise be accepted, so the status has to win over the
// body. The length limit is tested on both sides: 15 bytes fail, 16 pass, even with an unknown key
// beside the ticket. The number has 20 digits, so it fails for its type and not for being short.
INSTANTIATE_TEST_SUITE_P(
    Table, MintReply,
    testing::Values(
        MintCase{"status_403", 403, R"({"ticket":"0123456789abcdef"})", NetFailure::refused},
        MintCase{"status_401", 401, "", NetFailure::refused},
        MintCase{"status_500", 500, "{}", NetFailure::unreachable},
        MintCase{"status_302", 302, "{}", NetFailure::unreachable},
        MintCase{"not_json", 200, "<html>ok</html>", NetFailure::bad_response},
        MintCase{"ticket_15_bytes", 200, R"({"ticket":"0123456789abcde"})",
                 NetFailure::bad_response},
        MintCase{"ticket_16_bytes_extra_keys", 201, R"({"x":[1],"ticket":"0123456789abcdef"})",
                 std::nullopt},
        MintCase{"ticket_number", 200, R"({"ticket":12345678901234567890})",
                 NetFailure::bad_response},
        MintCase{"ticket_missing", 200, "{}", NetFailure::bad_response},
        MintCase{"reply_array", 200, R"(["0123456789abcdef"])", NetFailure::bad_response}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SigninApi, HeaderWithALineFeedIsNeverSent) {
  harness::script_answer("POST", "/api/sso/ticket",
                         answer(200, R"({"ticket":"0123456789abcdef"})"));
  // The four tokens hold a line feed, a carriage return, a NUL and a DEL. The NUL one needs its
  // length of 5 spelled out, since a plain C string would end after "tok".
  for (const std::string& token :
       std::vector<std::string>{"tok\nX-Injected: 1", "tok\r", std::string("tok\0x", 5), "t\x7f"}) {
    auto ticket = mint_ticket(client, token);
    ASSERT_FALSE(ticket);
    EXPECT_EQ(ticket.error(), NetFailure::unreachable);
  }
  // The origin was ready to answer with a good ticket, so an empty record shows that the client
  // stopped before sending anything.
  EXPECT_TRUE(harness::requests().empty());
}

// A redirect is an answer like any other outside 2xx: following it would send the bearer
// token, or repeat the POST, to wherever the answer points.
TEST_F(SigninApi, RedirectIsNotFollowed) {
  // 302 is often followed with a GET, while 307 and 308 ask for the same method and body again, so
  // both kinds are tried.
  for (int status : {302, 307, 308}) {
    harness::reset_origin();
    auto moved = answer(status, "{}");
    moved.headers["Location"] = "/api/moved";
    harness::script_answer("POST", "/api/sso/ticket", moved);
    // The target would hand out a valid ticket, so a client that followed the redirect would
    // succeed and fail this test.
    harness::script_answer("*", "/api/moved", answer(200, R"({"ticket":"0123456789abcdef"})"));
    auto ticket = mint_ticket(client, "tok");
    ASSERT_FALSE(ticket) << status;
    EXPECT_EQ(ticket.error(), NetFailure::unreachable) << status;
    for (const auto& r : harness::requests()) EXPECT_NE(r.path, "/api/moved") << status;
  }
}

struct RedeemCase {
  const char* name;
  std::string body;
  bool ok;
};

class RedeemReply : public SigninApi, public testing::WithParamInterface<RedeemCase> {};

// The rows are all answered with 200, so a failure can come only from the content of the body.
TEST_P(RedeemReply, ChecksUserTokenAndRefreshToken) {
  harness::script_answer("POST", "/api/sso/client-session", answer(200, GetParam().body));
  auto session = redeem_ticket(client, "ticket-1234567890");
  EXPECT_EQ(session.has_value(), GetParam().ok);
  if (!GetParam().ok) {
    EXPECT_EQ(session.error(), NetFailure::bad_response);
  }
}

// The user id must be a non-empty string, but the two tokens need only be strings: "" passes,
// while null or a missing key does not.
INSTANTIATE_TEST_SUITE_P(
    Table, RedeemReply,
    testing::Values(
        RedeemCase{"complete", R"({"user":{"id":"u1","n":2},"token":"a","refreshToken":"r"})",
                   true},
        RedeemCase{"empty_tokens_allowed", R"({"user":{"id":"u1"},"token":"","refreshToken":""})",
                   true},
        RedeemCase{"user_id_empty", R"({"user":{"id":""},"token":"a","refreshToken":"r"})", false},
        RedeemCase{"user_id_number", R"({"user":{"id":5},"token":"a","refreshToken":"r"})", false},
        RedeemCase{"user_not_object", R"({"user":"u1","token":"a","refreshToken":"r"})", false},
        RedeemCase{"user_missing", R"({"token":"a","refreshToken":"r"})", false},
        RedeemCase{"token_missing", R"({"user":{"id":"u1"},"refreshToken":"r"})", false},
        RedeemCase{"refresh_token_null", R"({"user":{"id":"u1"},"token":"a","refreshToken":null})",
                   false},
        RedeemCase{"reply_not_object", R"("u1")", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SigninApi, RedeemSendsTheTicketAndReturnsTheSession) {
  harness::script_answer(
      "POST", "/api/sso/client-session",
      answer(200, R"({"user":{"id":"u-1"},"token":"acc","refreshToken":"ref/1"})"));
  // The outer spaces, "/", "+" and "é" must reach the origin unchanged. Trimming or
  // percent-encoding the ticket here would break the body check below.
  auto session = redeem_ticket(client, "  ticket/+é ");
  ASSERT_TRUE(session);
  EXPECT_EQ(session->user_id, "u-1");
  EXPECT_EQ(session->access_token, "acc");
  EXPECT_EQ(session->refresh_token, "ref/1");
  auto r = only_request("/api/sso/client-session");
  EXPECT_EQ(r.body, R"({"ticket":"  ticket/+é "})");
  // The ticket travels in the body alone, with no bearer token beside it.
  EXPECT_EQ(r.headers.count("authorization"), 0u);
}

TEST_F(SigninApi, RefreshSendsTheTokenAndMapsTheReply) {
  harness::script_answer("POST", "/api/auth/refresh",
                         answer(200, R"({"token":"acc2","refreshToken":"ref2","user":{}})"));
  auto tokens = refresh_session(client, "old-refresh-token");
  ASSERT_TRUE(tokens);
  EXPECT_EQ(tokens->access_token, "acc2");
  EXPECT_EQ(tokens->refresh_token, "ref2");
  EXPECT_EQ(only_request("/api/auth/refresh").body, R"({"refreshToken":"old-refresh-token"})");

  harness::reset_origin();
  // A new access token without a refresh token is not accepted as half a result; the whole reply
  // is a bad response.
  harness::script_answer("POST", "/api/auth/refresh", answer(200, R"({"token":"acc2"})"));
  EXPECT_EQ(refresh_session(client, "x").error(), NetFailure::bad_response);
  harness::reset_origin();
  harness::script_answer("POST", "/api/auth/refresh", answer(401, "{}"));
  EXPECT_EQ(refresh_session(client, "x").error(), NetFailure::refused);
}

TEST_F(SigninApi, LogoutBodyIsExactAndItsAnswerIgnored) {
  for (int status : {200, 401, 500}) {
    // Without the reset, only_request would count the logouts of earlier rounds as well and report
    // more than one.
    harness::reset_origin();
    // The body is not JSON, and two of the statuses are failures. None of that may change what is
    // sent.
    harness::script_answer("POST", "/api/auth/logout", answer(status, "not even json"));
    logout_everywhere(client, "refresh+token/=");
    auto r = only_request("/api/auth/logout");
    EXPECT_EQ(r.body, R"({"everywhere":true,"refreshToken":"refresh+token/="})");
    EXPECT_EQ(r.headers["content-type"], "application/json");
  }
}

TEST_F(SigninApi, ClientStillWorksAfterAnAbandonedAnswer) {
  // The large body gives the client plenty to leave unread. The ticket request below goes through
  // the same client and would fail if remains of this answer were taken for its own.
  harness::script_answer("POST", "/api/auth/logout", answer(500, std::string(100000, 'x')));
  logout_everywhere(client, "r");
  harness::script_answer("POST", "/api/sso/ticket",
                         answer(200, R"({"ticket":"0123456789abcdef"})"));
  EXPECT_TRUE(mint_ticket(client, "tok"));
}

TEST_F(SigninApi, AnswerLaterThanTheTotalTimeoutIsUnreachable) {
  // The delay of 8600 ms lies 600 ms beyond the total limit of 8 s, so the valid body comes too
  // late to count.
  harness::script_answer("POST", "/api/auth/refresh",
                         answer(200, R"({"token":"a","refreshToken":"r"})", 8600));
  auto start = Clock::now();
  auto tokens = refresh_session(client, "x");
  auto elapsed = Clock::now() - start;
  ASSERT_FALSE(tokens);
  EXPECT_EQ(tokens.error(), NetFailure::unreachable);
  // A refused connection would be unreachable too, only sooner. The lower bound shows that the
  // client really waited for its limit.
  EXPECT_GE(elapsed, 8s);
}

// Counterpart of the late answer: 1500 ms is well inside 8 s, so a delay alone must not make the
// request fail.
TEST_F(SigninApi, AnswerWithinTheTimeoutIsRead) {
  harness::script_answer("POST", "/api/auth/refresh",
                         answer(200, R"({"token":"a","refreshToken":"r"})", 1500));
  EXPECT_TRUE(refresh_session(client, "x"));
}

}  // namespace
}  // namespace kavro::signin
