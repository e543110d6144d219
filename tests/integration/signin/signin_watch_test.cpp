// The signed-out-elsewhere watch in a running shell, with the marker advanced by another
// process or written directly.
#include <gtest/gtest.h>

#include <thread>

#include "signin_fixture.h"
#include "spine_shell.h"
#include "x11_focus.h"

namespace signin_test {
namespace {

using commands_test::ShellRun;
using Clock = std::chrono::steady_clock;

// Reports each load with the cookie it found, then sets one for the next load to find.
const std::string kLoadReporter = R"(
  await report('load', {href: location.href, cookie: document.cookie});
  document.cookie = 'sess=1; path=/; max-age=3600; secure';
)";
const std::string kMainTitle = "Internet & Connectivity";

class SignoutWatch : public testing::Test {
 protected:
  void SetUp() override {
    erase_record();
    dir.set_marker(100);  // an old sign-out, already there at start
  }
  void TearDown() override { erase_record(); }

  // Starts the shell and waits until its watch is installed and its page loaded.
  void start(ShellRun& run, std::optional<std::string> sharing = std::nullopt) {
    run.start("watch", kLoadReporter, signin_env(dir, std::move(sharing)));
    ASSERT_TRUE(wait_reports("load", 1, 20s)) << run.shell().stderr_text();
  }
  std::size_t acted(ShellRun& run) {
    return count_lines(run.shell().stderr_text(), kElsewhereLine);
  }
  // Waits until the shell has acted `n` times in all; how long that took.
  std::optional<Clock::duration> wait_acted(ShellRun& run, std::size_t n,
                                            std::chrono::milliseconds timeout) {
    const auto start = Clock::now();
    while (acted(run) < n) {
      if (Clock::now() - start > timeout) return std::nullopt;
      std::this_thread::sleep_for(10ms);
    }
    return Clock::now() - start;
  }
  CliRun sign_out_elsewhere() {
    return run_cli({"--kavro-signout"}, {{"KAVRO_SIGNIN_DIR", dir.path()}});
  }

  SigninDir dir;
};

TEST_F(SignoutWatch, SignOutInAnotherProcessClearsThePageAndReturnsToTheStart) {
  ShellRun run;
  start(run);
  for (std::size_t round = 1; round <= 2; ++round) {
    SCOPED_TRACE(round);
    const CliRun cli = sign_out_elsewhere();
    ASSERT_EQ(cli.exit_code, 0) << cli.err;
    const auto took = wait_acted(run, round, 2500ms);
    ASSERT_TRUE(took) << run.shell().stderr_text();
    EXPECT_LT(*took, 1700ms);
    ASSERT_TRUE(wait_reports("load", round + 1, 10s));
    const json load = reports_tagged("load")[round];
    EXPECT_EQ(load["href"], commands_test::page_url("watch"));  // the start address
    EXPECT_EQ(load["cookie"], "");
  }

  // The same value again, a lower one, and no marker at all change nothing.
  const std::int64_t last = dir.marker();
  for (const auto& change : std::vector<std::function<void()>>{[&] { dir.set_marker(last); },
                                                               [&] { dir.set_marker(last - 1); },
                                                               [&] { dir.remove_marker(); }}) {
    change();
    std::this_thread::sleep_for(1800ms);
  }
  EXPECT_EQ(acted(run), 2u);
  EXPECT_EQ(reports_tagged("load").size(), 3u);
}

TEST_F(SignoutWatch, FocusGainChecksAtOnce) {
  ShellRun run;
  start(run);
  // Each round the watch thread alone would need up to 1.5 s; focus answers within a few
  // milliseconds. Several rounds keep a lucky watch tick from passing the test.
  for (std::size_t round = 1; round <= 4; ++round) {
    SCOPED_TRACE(round);
    ASSERT_TRUE(focus_nothing());
    std::this_thread::sleep_for(300ms);
    dir.set_marker(dir.marker() + 1000);
    ASSERT_TRUE(focus_window_of(run.shell().pid(), kMainTitle));
    const auto took = wait_acted(run, round, 2500ms);
    ASSERT_TRUE(took);
    EXPECT_LT(*took, 300ms);
    // The start address loads again without the page's cookie.
    ASSERT_TRUE(wait_reports("load", round + 1, 10s));
    EXPECT_EQ(reports_tagged("load")[round]["cookie"], "");
  }
}

TEST_F(SignoutWatch, EndsWhenTheMainWindowCloses) {
  ShellRun run;
  harness::put_page(commands_test::kHost, commands_test::page_path("stays"),
                    commands_test::test_page(R"(
                      report('stays', location.href);
                      await waitGo('close-stays');
                      await call('kavro_window_ctl', {op: 'close'});
                    )"));
  run.start("closer", R"(
    await call('kavro_open_window', {url: location.origin + '/app/internet/t/stays',
                                     label: 'kavro-battle-stays'});
    await waitGo('close');
    await call('kavro_window_ctl', {op: 'close'});
  )",
            signin_env(dir));
  run.wait_report("stays");
  ASSERT_TRUE(has_window(run.shell().pid(), kMainTitle));
  run.go("close");
  const auto deadline = Clock::now() + 10s;
  while (has_window(run.shell().pid(), kMainTitle) && Clock::now() < deadline)
    std::this_thread::sleep_for(50ms);
  ASSERT_FALSE(has_window(run.shell().pid(), kMainTitle));
  // The next check, at most 1.5 s later, finds the main window gone and the thread ends;
  // a watch still running would take this marker and say so.
  std::this_thread::sleep_for(2s);
  dir.set_marker(dir.marker() + 1000);
  std::this_thread::sleep_for(3500ms);
  EXPECT_EQ(acted(run), 0u) << run.shell().stderr_text();
  EXPECT_FALSE(run.shell().wait_exit(0ms)) << "the further window keeps the shell running";
  // The last window closing ends the process normally, watch thread or not.
  run.go("close-stays");
  EXPECT_EQ(run.shell().wait_exit(10s), 0);
}

TEST_F(SignoutWatch, SharingOffAtStartInstallsNoWatch) {
  ShellRun run;
  start(run, "0");
  ASSERT_EQ(sign_out_elsewhere().exit_code, 0);
  ASSERT_TRUE(focus_window_of(run.shell().pid(), kMainTitle));
  std::this_thread::sleep_for(3s);
  EXPECT_EQ(acted(run), 0u);
  EXPECT_EQ(reports_tagged("load").size(), 1u);
}

}  // namespace
}  // namespace signin_test

namespace signin_test {
namespace {

// Two shells and the command line: one publishes the page's session, the other starts
// signed in from it (rotating it), and the command line ends it for both.
TEST(SharedSignin, TwoShellsAndTheCommandLineShareOneSignin) {
  erase_record();
  SigninDir dir;
  commands_test::ShellRun first;
  first.start("first", case_runner_page(), signin_env(dir));
  ASSERT_TRUE(first.shell().wait_for_stderr("start: own sign-in (no-record)", 20s));
  answer_once("/api/sso/ticket", 200, ticket_body());
  answer_once("/api/sso/client-session", 200, session_body("user-1"));
  EXPECT_EQ(run_case(first, 0, "kavro_signin_mint", {{"access", "page-token"}})["r"],
            json({{"ok", true}}));

  const std::string rotated = "rotated-refresh-token-abcdef";
  answer_once("/api/auth/refresh", 200,
              json{{"token", "fresh-access"}, {"refreshToken", rotated}}.dump());
  answer_once("/api/sso/ticket", 200, ticket_body());
  harness::put_page(commands_test::kHost, "/api/sso/session",
                    commands_test::test_page("report('handoff', location.href);"));
  auto second = spine_test::start_shell({}, signin_env(dir));
  ASSERT_TRUE(second->wait_for_stderr("start: shared session \u2192 ticket hand-off", 20s))
      << second->stderr_text();
  first.wait_report("handoff");
  const auto sent = api_requests();
  ASSERT_GE(sent.size(), 2u);
  EXPECT_EQ(sent[sent.size() - 2].body, json({{"refreshToken", kRefreshToken}}).dump());
  EXPECT_EQ(sent.back().headers.at("authorization"), "Bearer fresh-access");
  ASSERT_TRUE(stored_record());
  EXPECT_EQ(stored_record()->refresh_token, rotated);

  const CliRun cli = run_cli({"--kavro-signout"}, {{"KAVRO_SIGNIN_DIR", dir.path()}});
  EXPECT_EQ(cli.out, "shared sign-in: signed out (record removed)\n");
  EXPECT_EQ(api_requests().back().body,
            json({{"everywhere", true}, {"refreshToken", rotated}}).dump());
  EXPECT_FALSE(stored_record());
  EXPECT_TRUE(first.shell().wait_for_stderr(kElsewhereLine, 2500ms));
  EXPECT_TRUE(second->wait_for_stderr(kElsewhereLine, 2500ms));
}

}  // namespace
}  // namespace signin_test
