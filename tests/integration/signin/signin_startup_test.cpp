// The start-up hand-off in the real shell: each outcome driven by the origin's answers.
#include <gtest/gtest.h>

#include <thread>

#include "signin_fixture.h"
#include "spine_shell.h"

namespace signin_test {
namespace {

const std::string kStartUrl = "https://panel.kavro.test/app/internet/t/start?q=1";
const std::string kNewRefreshToken = "rotated-refresh-token-abcdef";
// `next` carries the start address without its origin, percent-encoded so that its own query stays
// inside the one parameter: "/app/internet/t/start?q=1" has / as %2F, ? as %3F and = as %3D.
const std::string kHandoffUrl = "https://panel.kavro.test/api/sso/session?ticket=" + kTicket +
                                "&next=%2Fapp%2Finternet%2Ft%2Fstart%3Fq%3D1";
// Has to stay below kNewRefreshToken, because these strings are initialised in the order of their
// definition.
const std::string kRefreshBody =
    json{{"token", "fresh-access"}, {"refreshToken", kNewRefreshToken}}.dump();

// The tag tells which of the two addresses the shell opened. It is pasted into a script string as
// it is, so it must not contain a quote.
std::string landing_page(const std::string& tag) {
  return commands_test::test_page("report('" + tag +
                                  "', {href: location.href, panel: window.__KV_PANEL_URL});");
}

// The vault is shared by all tests here, so the record is erased on both sides of each one, while
// `dir` is new for every test.
class StartupHandoff : public testing::Test {
 protected:
  void SetUp() override {
    harness::reset_origin();
    erase_record();
  }
  void TearDown() override { erase_record(); }
  SigninDir dir;
};

// Each row starts a new shell, but the directory and the vault stay the same throughout, so the
// loop has to undo what the row before left behind.
TEST_F(StartupHandoff, EveryOutcomeDecidesTheRecordAndTheFirstPage) {
  struct Answer {
    std::string path;
    int status;
    std::string body;
    int delay_ms = 0;
  };
  // None means the record is gone, Old that it still holds kRefreshToken, Rotated that it holds
  // kNewRefreshToken. A refusal (401 or 403) ends in None, while a server error, an incomplete
  // reply or a time-out keeps the record. The ticket time-out expects Rotated, so the new token
  // must be saved even though no ticket arrives: the old one may no longer be accepted.
  enum class After { None, Old, Rotated };
  const struct {
    const char* what;
    bool record;
    bool locked;
    std::vector<Answer> answers;
    std::string outcome;  // the end of the start line
    After after;
    // Paths of the expected API calls in order; an empty list means that the shell must send none.
    std::vector<std::string> requested;
  } cases[] = {
      {"no record", false, false, {}, "own sign-in (no-record)", After::None, {}},
      {"refresh refused: record erased",
       true,
       false,
       {{"/api/auth/refresh", 401, ""}},
       "own sign-in (refused)",
       After::None,
       {"/api/auth/refresh"}},
      {"refresh server error: untouched",
       true,
       false,
       {{"/api/auth/refresh", 500, "{}"}},
       "own sign-in (offline)",
       After::Old,
       {"/api/auth/refresh"}},
      {"refresh reply without refreshToken",
       true,
       false,
       {{"/api/auth/refresh", 200, R"({"token":"fresh-access"})"}},
       "own sign-in (offline)",
       After::Old,
       {"/api/auth/refresh"}},
      {"rotated token of 10 bytes fails validation: old record kept",
       true,
       false,
       {{"/api/auth/refresh", 200, R"({"token":"a","refreshToken":"0123456789"})"}},
       "own sign-in (no-vault)",
       After::Old,
       {"/api/auth/refresh"}},
      {"ticket refused: rotated record erased",
       true,
       false,
       {{"/api/auth/refresh", 200, kRefreshBody}, {"/api/sso/ticket", 403, ""}},
       "own sign-in (refused)",
       After::None,
       {"/api/auth/refresh", "/api/sso/ticket"}},
      {"ticket times out: rotated record kept",
       true,
       false,
       {{"/api/auth/refresh", 200, kRefreshBody}, {"/api/sso/ticket", 200, ticket_body(), 9000}},
       "own sign-in (offline)",
       After::Rotated,
       {"/api/auth/refresh", "/api/sso/ticket"}},
      {"lock held elsewhere", true, true, {}, "own sign-in (busy)", After::Old, {}},
      {"hand-off",
       true,
       false,
       {{"/api/auth/refresh", 200, kRefreshBody}, {"/api/sso/ticket", 200, ticket_body()}},
       "shared session \u2192 ticket hand-off",
       After::Rotated,
       {"/api/auth/refresh", "/api/sso/ticket"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Without this, requests and landing reports of the previous row would count for this one.
    harness::reset_origin();
    erase_record();
    // The hand-off row comes after the locked one and would otherwise find its planted lock and
    // end as busy.
    dir.remove_lock();
    // Both landing pages are served in every row. A shell that takes the wrong way reports the
    // other tag, so the wait below runs out instead of passing.
    harness::put_page(commands_test::kHost, "/app/internet/t/start", landing_page("start"));
    harness::put_page(commands_test::kHost, "/api/sso/session", landing_page("handoff"));
    for (const auto& a : c.answers) answer_once(a.path, a.status, a.body, a.delay_ms);
    if (c.record) store_record("user-1");
    if (c.locked) dir.plant_fresh_lock();
    // An earlier sign-out: the watch must not act on it.
    dir.set_marker(12345);

    auto shell = spine_test::start_shell({kStartUrl}, signin_env(dir));
    // Only the hand-off outcome begins with "shared"; the others begin with "own sign-in".
    const bool handoff = c.outcome.starts_with("shared");
    const auto landed = harness::wait_for_report(
        [&](const json& r) { return r.value("tag", "") == (handoff ? "handoff" : "start"); }, 30s);
    ASSERT_TRUE(landed) << shell->stderr_text();
    EXPECT_EQ((*landed)["data"]["href"], handoff ? kHandoffUrl : kStartUrl);
    // The panel address must be the start address even when the hand-off page was opened first.
    EXPECT_EQ((*landed)["data"]["panel"], kStartUrl);

    const std::string line = kSigninLine + "start: " + c.outcome;
    // The line comes through another channel than the page's report, so it may show up a little
    // later.
    EXPECT_TRUE(shell->wait_for_stderr(line, 1s)) << shell->stderr_text();
    std::vector<std::string> requested;
    for (const auto& r : api_requests()) requested.push_back(r.path);
    // Comparing whole lists also catches a repeated request or a wrong order, such as a ticket
    // asked for before the refresh.
    EXPECT_EQ(requested, c.requested);

    const auto record = stored_record();
    switch (c.after) {
      case After::None:
        EXPECT_FALSE(record);
        break;
      case After::Old:
        ASSERT_TRUE(record);
        EXPECT_EQ(record->refresh_token, kRefreshToken);
        break;
      case After::Rotated:
        ASSERT_TRUE(record);
        EXPECT_EQ(record->user_id, "user-1");
        EXPECT_EQ(record->refresh_token, kNewRefreshToken);
        break;
    }
    if (c.locked) {
      // A lock planted as another process's must survive the start; in the other rows no lock file
      // may be left.
      EXPECT_TRUE(std::filesystem::exists(dir.path() + "/device.lock"));
    } else {
      EXPECT_FALSE(std::filesystem::exists(dir.path() + "/device.lock"));
    }

    // The marker was taken into LAST_SEEN in every case: the first watch check does nothing.
    std::this_thread::sleep_for(1800ms);
    // The pause is longer than the watch's interval of at most 1.5 s, so a check has had time to
    // run. Exactly one sign-in line then means that marker 12345 set nothing off.
    const std::string log = shell->stderr_text();
    EXPECT_EQ(count_lines(log, kSigninLine), 1u) << log;
    // Runs for the failing rows too, where an error line could quote a request or a reply.
    for (const std::string& secret :
         {kRefreshToken, kNewRefreshToken, kTicket, std::string("fresh-access")}) {
      EXPECT_EQ(log.find(secret), std::string::npos) << secret;
    }
  }
}

TEST_F(StartupHandoff, RequestsCarryTheStoredAndTheFreshTokens) {
  answer_once("/api/auth/refresh", 200, kRefreshBody);
  answer_once("/api/sso/ticket", 200, ticket_body());
  harness::put_page(commands_test::kHost, "/api/sso/session", landing_page("handoff"));
  store_record("user-1");
  auto shell = spine_test::start_shell({kStartUrl}, signin_env(dir));
  ASSERT_TRUE(
      harness::wait_for_report([](const json& r) { return r.value("tag", "") == "handoff"; }, 30s))
      << shell->stderr_text();
  const auto sent = api_requests();
  ASSERT_EQ(sent.size(), 2u);
  // Compared as text, so the body must match the compact form that dump() writes.
  EXPECT_EQ(sent[0].body, json({{"refreshToken", kRefreshToken}}).dump());
  EXPECT_EQ(sent[1].headers.at("authorization"), "Bearer fresh-access");
  EXPECT_EQ(sent[1].body, R"({"panel":"zelu-desktop"})");

  // The next start refreshes with the rotated token.
  shell.reset();
  // The 500 ends this start at the refresh, so no second ticket answer is needed.
  answer_once("/api/auth/refresh", 500, "{}");
  auto again = spine_test::start_shell({kStartUrl}, signin_env(dir));
  ASSERT_TRUE(again->wait_for_stderr("start: own sign-in (offline)", 30s));
  // The origin was not reset, so the list still holds the first shell's two requests; the last
  // entry is the new refresh.
  EXPECT_EQ(api_requests().back().body, json({{"refreshToken", kNewRefreshToken}}).dump());
}

// The connection opened while the shell starts fails too: the start-up still ends in its
// own outcome line and the window opens the start address.
TEST_F(StartupHandoff, NoSecretServiceIsNoVaultAndTheStartAddress) {
  harness::put_page(commands_test::kHost, "/app/internet/t/start", landing_page("start"));
  // Changes only the shell's environment: TearDown still erases the record over this process's own
  // bus.
  auto env = signin_env(dir);
  // A socket path in a folder that exists, where nothing listens.
  env["DBUS_SESSION_BUS_ADDRESS"] = "unix:path=" + dir.path() + "/no-bus";
  auto shell = spine_test::start_shell({kStartUrl}, env);
  const auto landed =
      harness::wait_for_report([](const json& r) { return r.value("tag", "") == "start"; }, 30s);
  ASSERT_TRUE(landed) << shell->stderr_text();
  EXPECT_EQ((*landed)["data"]["href"], kStartUrl);
  EXPECT_TRUE(shell->wait_for_stderr(kSigninLine + "start: own sign-in (no-vault)", 1s))
      << shell->stderr_text();
  // With no vault to read there is no refresh token to send, so the API must not be called at all.
  EXPECT_TRUE(api_requests().empty());
}

}  // namespace
}  // namespace signin_test
