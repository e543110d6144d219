// The five sign-in commands called by pages in the real test-build shell.
#include <gtest/gtest.h>

#include <thread>

#include "signin_fixture.h"
#include "spine_shell.h"

namespace signin_test {
namespace {

using commands_test::ShellRun;

json ok(const json& value) {
  return json{{"ok", value}};
}
json err(const std::string& text) {
  return json{{"err", text}};
}

class SigninCommands : public testing::Test {
 protected:
  void SetUp() override { erase_record(); }
  void TearDown() override { erase_record(); }
  SigninDir dir;
};

TEST_F(SigninCommands, StateFollowsTheRecordAndTheSwitch) {
  const std::string record = kavro::signin::shared_record_to_json(
      *kavro::signin::new_shared_record("user-1", kRefreshToken));
  const struct {
    const char* what;
    std::optional<std::string> sharing;
    std::optional<std::string> stored;
    bool signed_in;
  } cases[] = {
      {"unset, record", std::nullopt, record, true},
      {"unset, nothing stored", std::nullopt, std::nullopt, false},
      {"unset, not a valid record", std::nullopt, R"({"v":1,"user_id":"a b"})", false},
      {"0 is off", "0", record, false},
      {"0 with blanks is off", " \t0\n", record, false},
      {"empty is on", "", record, true},
      {"00 is on", "00", record, true},
      {"false is on", "false", record, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    erase_record();
    if (c.stored) store_text(*c.stored);
    ShellRun run;
    run.start("state", "report('state', await call('kavro_signin_state'));",
              signin_env(dir, c.sharing));
    EXPECT_EQ(run.wait_report("state"), ok({{"signed_in", c.signed_in}}));
  }
}

// One shell; each case scripts the origin, runs one command and checks the reply, the
// requests it made, the line it wrote and the record left behind.
TEST_F(SigninCommands, MintAndShareStoreTheRecordOrLeaveIt) {
  ShellRun run;
  run.start("publish", case_runner_page(), signin_env(dir));
  ASSERT_TRUE(run.shell().wait_for_stderr("start: own sign-in (no-record)", 20s));

  struct Answer {
    std::string path;
    int status;
    std::string body;
  };
  const struct {
    const char* what;
    std::string command;
    json args;
    std::vector<Answer> answers;
    json reply;
    std::string line;
    std::vector<std::string> requested;
    std::optional<std::string> user_after;  // nullopt: no record
  } cases[] = {
      {"mint: the token is sent as given, spaces included",
       "kavro_signin_mint",
       {{"access", " tok-1 "}},
       {{"/api/sso/ticket", 200, ticket_body()},
        {"/api/sso/client-session", 200, session_body("user-1")}},
       ok(true),
       "mint: shared record written",
       {"/api/sso/ticket", "/api/sso/client-session"},
       "user-1"},
      {"mint refused",
       "kavro_signin_mint",
       {{"access", "tok"}},
       {{"/api/sso/ticket", 401, ""}},
       err("refused"),
       "mint: refused",
       {"/api/sso/ticket"},
       "user-1"},
      {"mint: ticket reply not JSON",
       "kavro_signin_mint",
       {{"access", "tok"}},
       {{"/api/sso/ticket", 200, "not json"}},
       err("bad-reply"),
       "mint: bad-reply",
       {"/api/sso/ticket"},
       "user-1"},
      {"mint: redeem refused",
       "kavro_signin_mint",
       {{"access", "tok"}},
       {{"/api/sso/ticket", 200, ticket_body()}, {"/api/sso/client-session", 403, ""}},
       err("refused"),
       "mint: refused",
       {"/api/sso/ticket", "/api/sso/client-session"},
       "user-1"},
      {"share refused",
       "kavro_signin_share",
       {{"ticket", "tk"}},
       {{"/api/sso/client-session", 403, ""}},
       err("refused"),
       "adopt: refused",
       {"/api/sso/client-session"},
       "user-1"},
      {"share: server error",
       "kavro_signin_share",
       {{"ticket", "tk"}},
       {{"/api/sso/client-session", 500, "{}"}},
       err("unavailable"),
       "adopt: unavailable",
       {"/api/sso/client-session"},
       "user-1"},
      {"share: reply without refreshToken",
       "kavro_signin_share",
       {{"ticket", "tk"}},
       {{"/api/sso/client-session", 200, R"({"user":{"id":"u"},"token":"t"})"}},
       err("bad-reply"),
       "adopt: bad-reply",
       {"/api/sso/client-session"},
       "user-1"},
      {"share: user id outside the alphabet",
       "kavro_signin_share",
       {{"ticket", "tk"}},
       {{"/api/sso/client-session", 200, session_body("user 2")}},
       err("no-vault"),
       "adopt: no-vault",
       {"/api/sso/client-session"},
       "user-1"},
      {"share: refresh token too short",
       "kavro_signin_share",
       {{"ticket", "tk"}},
       {{"/api/sso/client-session", 200, session_body("user-2", "short")}},
       err("no-vault"),
       "adopt: no-vault",
       {"/api/sso/client-session"},
       "user-1"},
      {"share replaces the record",
       "kavro_signin_share",
       {{"ticket", "  tk-2"}},
       {{"/api/sso/client-session", 200, session_body("user-2")}},
       ok(true),
       "adopt: shared record written",
       {"/api/sso/client-session"},
       "user-2"},
      {"mint: blank token",
       "kavro_signin_mint",
       {{"access", " \t\u00a0\u3000"}},
       {},
       err("bad-token"),
       "mint: bad-token",
       {},
       "user-2"},
      {"share: blank ticket",
       "kavro_signin_share",
       {{"ticket", ""}},
       {},
       err("bad-ticket"),
       "adopt: bad-ticket",
       {},
       "user-2"},
  };
  int index = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (const auto& a : c.answers) answer_once(a.path, a.status, a.body);
    const std::size_t before = api_requests().size();
    const std::size_t lines_before = count_lines(run.shell().stderr_text(), c.line);
    const json report = run_case(run, index++, c.command, c.args);
    EXPECT_EQ(report["r"], c.reply);
    const auto all = api_requests();
    std::vector<std::string> requested;
    for (std::size_t i = before; i < all.size(); ++i) requested.push_back(all[i].path);
    EXPECT_EQ(requested, c.requested);
    ASSERT_TRUE(run.shell().wait_for_stderr(kSigninLine + c.line, 2s));
    EXPECT_EQ(count_lines(run.shell().stderr_text(), c.line), lines_before + 1);
    const auto record = stored_record();
    EXPECT_EQ(record ? std::optional(record->user_id) : std::nullopt, c.user_after);
    EXPECT_FALSE(std::filesystem::exists(dir.path() + "/device.lock"));
  }

  // What went over the wire for the first case, and what is stored.
  const auto all = api_requests();
  ASSERT_GE(all.size(), 2u);
  EXPECT_EQ(all[0].headers.at("authorization"), "Bearer  tok-1 ");
  EXPECT_EQ(all[1].body, json({{"ticket", kTicket}}).dump());
  const auto record = stored_record();
  ASSERT_TRUE(record);
  EXPECT_EQ(record->refresh_token, kRefreshToken);

  // No secret reaches the log.
  const std::string log = run.shell().stderr_text();
  for (const std::string& secret :
       {std::string("tok-1"), kTicket, kRefreshToken, std::string("access-of-the-session")}) {
    EXPECT_EQ(log.find(secret), std::string::npos) << secret;
  }

  // Busy: another holder keeps a fresh lock; the blank checks still answer at once.
  dir.plant_fresh_lock();
  const std::size_t before = api_requests().size();
  json blank = run_case(run, index++, "kavro_signin_mint", {{"access", " "}});
  EXPECT_EQ(blank["r"], err("bad-token"));
  EXPECT_LT(blank["ms"].get<int>(), 1500);
  json busy = run_case(run, index++, "kavro_signin_share", {{"ticket", "tk"}});
  EXPECT_EQ(busy["r"], err("busy"));
  EXPECT_GE(busy["ms"].get<int>(), 2900);
  EXPECT_TRUE(run.shell().wait_for_stderr(kSigninLine + "adopt: busy", 2s));
  EXPECT_EQ(api_requests().size(), before);
  EXPECT_TRUE(std::filesystem::exists(dir.path() + "/device.lock"));  // not theirs to remove
  EXPECT_EQ(stored_record()->user_id, "user-2");

  // A missing or mistyped argument is the layer's rejection.
  json missing = run_case(run, index++, "kavro_signin_mint", json::object());
  EXPECT_NE(missing["r"].value("err", "").find("invalid argument access"), std::string::npos)
      << missing.dump();
  json typed = run_case(run, index++, "kavro_signin_share", {{"ticket", 5}});
  EXPECT_NE(typed["r"].value("err", "").find("invalid argument ticket"), std::string::npos)
      << typed.dump();
}

// The page a further window or another host shows: the own-page commands answer "no"
// (after the argument check), while the plain forget still signs out everywhere.
const std::string kElsewhereCalls = R"(
    report('elsewhere', {
      state: await call('kavro_signin_state'),
      mint: await call('kavro_signin_mint', {access: 'tok'}),
      share: await call('kavro_signin_share', {ticket: 'tk'}),
      forget_here: await call('kavro_signin_forget_here'),
      mint_no_arg: await call('kavro_signin_mint', {}),
      forget: await call('kavro_signin_forget'),
    });
)";

void expect_refused_elsewhere(const json& r, const json& forget_reply) {
  EXPECT_EQ(r["state"], err("no"));
  EXPECT_EQ(r["mint"], err("no"));
  EXPECT_EQ(r["share"], err("no"));
  EXPECT_EQ(r["forget_here"], err("no"));
  EXPECT_NE(r["mint_no_arg"].value("err", "").find("invalid argument access"), std::string::npos)
      << r.dump();
  EXPECT_EQ(r["forget"], forget_reply);
}

TEST_F(SigninCommands, FurtherWindowsAndOtherHostsGetNo) {
  for (const bool sharing : {true, false}) {
    SCOPED_TRACE(sharing ? "sharing on" : "sharing off");
    store_record("user-1");
    ShellRun run;
    harness::put_page(commands_test::kHost, commands_test::page_path("battle"),
                      commands_test::test_page(kElsewhereCalls));
    run.start("opener", R"(
      await call('kavro_open_window', {url: location.origin + '/app/internet/t/battle',
                                       label: 'kavro-battle-1'});
    )",
              signin_env(dir, sharing ? std::nullopt : std::optional<std::string>("0")));
    expect_refused_elsewhere(run.wait_report("elsewhere"), ok(sharing));
    // On, the further window's forget removed the record; off, nothing touched it.
    EXPECT_EQ(stored_record().has_value(), !sharing);
    erase_record();
  }

  // The main window on another of the maker's hosts.
  store_record("user-1");
  ShellRun run;
  harness::put_page("play.kavro.test", "/signin/other.html",
                    commands_test::test_page(kElsewhereCalls));
  run.start("to-other-host", "location.href = 'https://play.kavro.test/signin/other.html';",
            signin_env(dir));
  expect_refused_elsewhere(run.wait_report("elsewhere"), ok(true));
  EXPECT_FALSE(stored_record());
}

// A granted page of another host that has started to leave for a panel page is still itself:
// while the redirect's target is on its way (the web view's address names the panel already),
// every own-page command still refuses it, no sign-in request goes out and the shared record
// keeps its owner.
TEST_F(SigninCommands, APageLeavingForThePanelIsStillNotTheOwnPage) {
  store_record("user-1");
  ShellRun run;
  const std::string leave = "https://play.kavro.test/signin/leave.html";
  spine_test::script_slow_redirect("play.kavro.test", "/signin/to-panel", "/app/internet/t/slow");
  harness::put_page("play.kavro.test", "/signin/leave.html",
                    commands_test::test_page(spine_test::kBeacon + R"(
    const own = async () => ({
      gate_show: await call('kavro_gate_show'),
      ready: await call('kavro_app_ready'),
      state: await call('kavro_signin_state'),
      mint: await call('kavro_signin_mint', {access: 'token-of-the-play-page'}),
      share: await call('kavro_signin_share', {ticket: 'ticket-of-the-play-page'}),
      forget_here: await call('kavro_signin_forget_here'),
    });
    await waitGo('settled');
    await report('settled', await own());
    location.href = '/signin/to-panel';
    for (let round = 0; ; round++) {
      beacon({tag: 'leaving', round, data: await own()});
      await sleep(100);
    }
  )"));
  run.start("to-play", "location.href = " + json(leave).dump() + ";", signin_env(dir));
  ASSERT_TRUE(run.shell().wait_for_stderr("start: own sign-in", 20s));
  // What the origin would answer a mint, so that one that got through would store its record.
  answer_once("/api/sso/ticket", 200, ticket_body());
  answer_once("/api/sso/client-session", 200, session_body("user-2"));
  const std::size_t before = api_requests().size();
  harness::put_page("play.kavro.test", "/app/internet/t/go/settled", "go", "text/plain");

  const json refused = {{"gate_show", err("gate: not the application's own page")},
                        {"ready", err("ready: not the application's own page")},
                        {"state", err("no")},
                        {"mint", err("no")},
                        {"share", err("no")},
                        {"forget_here", err("no")}};
  EXPECT_EQ(run.wait_report("settled"), refused);
  const auto rounds = spine_test::rounds_during_load(
      "/app/internet/t/slow", [](const json& r) { return r.value("tag", "") == "leaving"; });
  ASSERT_FALSE(rounds.empty()) << run.shell().stderr_text();
  for (const auto& r : rounds) EXPECT_EQ(r["data"], refused) << r.dump();
  EXPECT_EQ(api_requests().size(), before);
  ASSERT_TRUE(stored_record());
  EXPECT_EQ(stored_record()->user_id, "user-1");
  EXPECT_EQ(count_lines(run.shell().stderr_text(), "mint: "), 0u);
}

TEST_F(SigninCommands, ForgetSignsOutEverywhere) {
  dir.set_marker(5000);
  store_record("user-1");
  ShellRun run;
  run.start("forget", case_runner_page(), signin_env(dir));
  ASSERT_TRUE(run.shell().wait_for_stderr("start: own sign-in (offline)", 20s));
  answer_once("/api/auth/logout", 200, "{}");

  EXPECT_EQ(run_case(run, 0, "kavro_signin_forget")["r"], ok(true));
  EXPECT_TRUE(run.shell().wait_for_stderr(kSigninLine + "forget: record removed", 2s));
  // This shell's own watch takes the new marker like one from another shell.
  EXPECT_TRUE(run.shell().wait_for_stderr(kElsewhereLine, 2500ms));
  EXPECT_FALSE(stored_record());
  const std::int64_t first = dir.marker();
  EXPECT_GT(first, 5000);
  const auto logout = api_requests().back();
  EXPECT_EQ(logout.path, "/api/auth/logout");
  EXPECT_EQ(logout.body, json({{"everywhere", true}, {"refreshToken", kRefreshToken}}).dump());

  EXPECT_EQ(run_case(run, 1, "kavro_signin_forget")["r"], ok(false));
  EXPECT_TRUE(run.shell().wait_for_stderr(kSigninLine + "forget: no record", 2s));
  EXPECT_GT(dir.marker(), first);

  dir.plant_fresh_lock();
  EXPECT_EQ(run_case(run, 2, "kavro_signin_forget")["r"], err("busy"));
  EXPECT_TRUE(run.shell().wait_for_stderr(kSigninLine + "forget: busy", 2s));
}

// The page sets a cookie, then runs cases; the panel page reports what it sees when the
// window gets there.
const std::string kPanelReport =
    commands_test::test_page("report('panel', {href: location.href, cookie: document.cookie});");

// The window leaves the calling page before the reply, so what forget_here did is read from
// the panel page it loads, the log and the store.
TEST_F(SigninCommands, ForgetHereClearsThePageAndLoadsThePanel) {
  const struct {
    const char* what;
    std::optional<std::string> sharing;
    bool record;
    std::string job_line;  // empty: none
  } cases[] = {
      {"sharing on, record", std::nullopt, true, "forget: record removed"},
      {"sharing on, no record", std::nullopt, false, "forget: no record"},
      {"sharing off", "0", true, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    erase_record();
    if (c.record) store_record("user-1");
    dir.set_marker(5000);
    ShellRun run;
    harness::put_page(commands_test::kHost, "/app/internet", kPanelReport);
    run.start("forget-here", R"(
      document.cookie = 'sess=1; path=/; max-age=3600; secure';
      report('before', document.cookie);
      report('reply', await call('kavro_signin_forget_here'));
    )",
              signin_env(dir, c.sharing));
    EXPECT_EQ(run.wait_report("before"), "sess=1");
    const json panel = run.wait_report("panel");
    EXPECT_EQ(panel["href"], commands_test::kPanelUrl);
    EXPECT_EQ(panel["cookie"], "");
    const std::string log = run.shell().stderr_text();
    EXPECT_EQ(count_lines(log, "forget: this app clears its cookies now"), 1u) << log;
    if (!c.job_line.empty()) {
      EXPECT_EQ(count_lines(log, c.job_line), 1u) << log;
      EXPECT_LT(log.find(c.job_line), log.find("clears its cookies now"));
    } else {
      EXPECT_EQ(log.find("forget: "), log.find("forget: this app")) << log;
    }
    EXPECT_EQ(stored_record().has_value(), c.record && c.sharing.has_value());
    EXPECT_EQ(dir.marker() > 5000, !c.sharing.has_value());
    // Its own sign-out is not taken for one made elsewhere.
    std::this_thread::sleep_for(2s);
    EXPECT_EQ(run.shell().stderr_text().find(kElsewhereLine), std::string::npos);
  }
}

TEST_F(SigninCommands, ForgetHereThatFailsKeepsThePageSession) {
  store_record("user-1");
  ShellRun run;
  harness::put_page(commands_test::kHost, "/app/internet", kPanelReport);
  run.start("forget-here-busy",
            "document.cookie = 'sess=1; path=/; max-age=3600; secure'; " + case_runner_page(),
            signin_env(dir));
  ASSERT_TRUE(run.shell().wait_for_stderr("start: own sign-in", 20s));
  dir.plant_fresh_lock();
  EXPECT_EQ(run_case(run, 0, "kavro_signin_forget_here")["r"], err("busy"));
  // Still the same page with its cookie: the next case runs in it.
  dir.remove_lock();
  const json state = run_case(run, 1, "kavro_signin_state");
  EXPECT_EQ(state["r"], ok({{"signed_in", true}}));
  EXPECT_EQ(state["cookie"], "sess=1");
  for (const auto& report : harness::reports()) EXPECT_NE(report.value("tag", ""), "panel");
  EXPECT_EQ(run.shell().stderr_text().find("clears its cookies"), std::string::npos);
}

}  // namespace
}  // namespace signin_test
