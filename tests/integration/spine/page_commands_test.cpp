/*
 * Drives the test-build shell with web pages and checks the replies those pages get when they
 * invoke commands. A test puts its pages on the harness origin and then starts the shell; the page
 * scripts post what they were answered as JSON reports, which the test waits for and compares.
 * Pages have to be in place before the shell starts, since it goes straight to the panel address.
 * Three failures are told apart by their text: "not allowed" for a refused caller or name, "not
 * found" for a name nothing answers, and a command's own complaint about the page.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>

#include "spine_shell.h"

namespace spine_test {
namespace {

using nlohmann::json;

// The page's `call` turns an undefined result into null, so a command that succeeds without a
// value compares equal to this.
const json kNull = {{"ok", true}, {"value", nullptr}};

// Expects a reply made by the page's `call`, which sets "ok" on success and on failure alike. A
// successful reply has no "error", so the text falls back to "" and the search for the name fails.
bool is_refusal(const json& reply, const std::string& command) {
  const std::string text = reply.value("error", "");
  return reply["ok"] == false && text.find(command) != std::string::npos &&
         text.find("not allowed") != std::string::npos;
}

bool is_not_found(const json& reply, const std::string& command) {
  const std::string text = reply.value("error", "");
  return reply["ok"] == false && text.find(command) != std::string::npos &&
         text.find("not found") != std::string::npos;
}

// The page calls each readiness command and reports the replies.
const std::string kReadinessCalls = R"(
  await report({readiness: {
    gate_open: await call('kavro_gate_open'),
    gate_show: await call('kavro_gate_show'),
    ready: await call('kavro_app_ready')}});
)";

// The panel page first reports, then sends the main window to `target`.
std::string panel_page_going_to(const std::string& target) {
  // Dumping the target as JSON yields a quoted, escaped script string. The navigation comes after
  // the awaited report, so the replies are posted before the page starts to leave.
  return test_page(kReadinessCalls + "  location.href = " + json(target).dump() + ";\n");
}

class PageCommands : public testing::Test {
 protected:
  void SetUp() override { harness::reset_origin(); }
};

TEST_F(PageCommands, ReadinessOnTheOwnPageAndRefusedOnOtherGrantedHosts) {
  for (const std::string host : {"play.kavro.test", "a.b.kavro.test", "www.kavro.test"}) {
    SCOPED_TRACE(host);
    // SetUp runs once per test, but this loop starts a new shell for three hosts, so the origin is
    // reset for each of them.
    harness::reset_origin();
    const std::string other = "https://" + host + "/spine/other.html";
    harness::put_page(kPanelHost, kPanelPath, panel_page_going_to(other));
    harness::put_page(host, "/spine/other.html", test_page(kReadinessCalls));
    auto shell = start_shell();
    const auto own = harness::wait_for_report(
        [](const json& r) { return r.contains("readiness") || r.contains("page_error"); }, 15s);
    ASSERT_TRUE(own) << shell->stderr_text();
    EXPECT_EQ((*own)["readiness"]["gate_open"], kNull);
    EXPECT_EQ((*own)["readiness"]["gate_show"], kNull);
    EXPECT_EQ((*own)["readiness"]["ready"], kNull);

    // The panel page's report holds "readiness" as well, so this wait goes by address. A
    // page_error report ends it too, which shows a script failure at once instead of after 15
    // seconds.
    const auto away = harness::wait_for_report(
        [&](const json& r) { return r.value("href", "") == other || r.contains("page_error"); },
        15s);
    ASSERT_TRUE(away) << shell->stderr_text();
    ASSERT_TRUE(away->contains("readiness")) << away->dump();
    const json& replies = (*away)["readiness"];
    // This text lacks "not allowed": the host got through the permission check and the command
    // itself turned the page away.
    EXPECT_EQ(replies["gate_open"],
              json({{"ok", false}, {"error", "gate: not the application's own page"}}));
    EXPECT_EQ(replies["gate_show"],
              json({{"ok", false}, {"error", "gate: not the application's own page"}}));
    EXPECT_EQ(replies["ready"],
              json({{"ok", false}, {"error", "ready: not the application's own page"}}));
  }
}

TEST_F(PageCommands, UnansweredNamesAreNotFoundAndUngrantedNamesRefused) {
  harness::put_page(kPanelHost, kPanelPath, test_page(R"(
    await report({names: {
      zelu_set_options: await call('zelu_set_options', {}),
      zelu_devtools: await call('zelu_devtools'),
      zelu_private_window: await call('zelu_private_window'),
      ungranted: await call('kavro_no_such_command'),
      capitals: await call('TTS_STOP')}});
  )"));
  auto shell = start_shell();
  const auto report = report_with("names");
  ASSERT_TRUE(report) << shell->stderr_text();
  const json& names = (*report)["names"];
  // "not found" means that these names passed the permission check and then met no command, unlike
  // the two names below.
  for (const char* zelu : {"zelu_set_options", "zelu_devtools", "zelu_private_window"}) {
    EXPECT_TRUE(is_not_found(names[zelu], zelu)) << names[zelu].dump();
  }
  EXPECT_TRUE(is_refusal(names["ungranted"], "kavro_no_such_command")) << names.dump();
  EXPECT_TRUE(is_refusal(names["capitals"], "TTS_STOP")) << names.dump();
}

// The keys repeat the command names because expect_all_refused searches each error for its key.
const std::string kEveryKindOfCall = R"(
  await report({foreign: {
    tts_stop: await call('tts_stop'),
    kavro_app_ready: await call('kavro_app_ready'),
    kavro_gate_open: await call('kavro_gate_open'),
    zelu_set_options: await call('zelu_set_options'),
    'plugin:event|listen': await call('plugin:event|listen', {event: 'x', handler: 1})}});
)";

// A failed ASSERT leaves this helper but not the calling test. The loop uses EXPECT, so one
// command that is answered does not hide the results of the rest.
void expect_all_refused(const json& report) {
  ASSERT_TRUE(report.contains("foreign")) << report.dump();
  for (const auto& [command, reply] : report["foreign"].items()) {
    EXPECT_TRUE(is_refusal(reply, command)) << command << ": " << reply.dump();
  }
}

TEST_F(PageCommands, ForeignHostIsRefusedEveryCommand) {
  const std::string foreign = "https://evil.example/spine/page.html";
  harness::put_page(kPanelHost, kPanelPath, panel_page_going_to(foreign));
  harness::put_page("evil.example", "/spine/page.html", test_page(kEveryKindOfCall));
  auto shell = start_shell();
  const auto report = report_with("foreign");
  ASSERT_TRUE(report) << shell->stderr_text();
  // The address shows that the replies were given to the foreign page, not to the panel page that
  // led there.
  EXPECT_EQ((*report)["href"], foreign);
  expect_all_refused(*report);
}

TEST_F(PageCommands, PlainHttpOnThePanelHostIsRefusedEveryCommand) {
  // A plain-HTTP server of its own on the panel's host (the harness origin speaks only TLS).
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "spine-http";
  std::filesystem::create_directories(dir / "app" / "internet");
  // The directories mirror the path in the address. The temporary stream closes at the end of this
  // statement, so the page is complete before the server starts. A relative /report would go to
  // this plain server, hence the full https address.
  std::ofstream(dir / "app" / "internet" / "plain.html")
      << test_page(kEveryKindOfCall, "https://panel.kavro.test/report");
  harness::ChildProcess server({"/usr/bin/env", "python3", "-u", "-m", "http.server", "8080",
                                "--bind", "127.0.0.1", "--directory", dir.string()});
  // At most 200 looks, 50 ms apart, or about 10 seconds. Python's -u keeps the awaited line from
  // sitting in a buffer.
  for (int i = 0; i < 200 && server.stdout_text().find("Serving HTTP") == std::string::npos; ++i) {
    usleep(50'000);
  }
  ASSERT_NE(server.stdout_text().find("Serving HTTP"), std::string::npos) << server.stderr_text();

  const std::string plain = "http://panel.kavro.test:8080/app/internet/plain.html";
  harness::put_page(kPanelHost, kPanelPath, panel_page_going_to(plain));
  auto shell = start_shell();
  const auto report = report_with("foreign");
  ASSERT_TRUE(report) << shell->stderr_text();
  EXPECT_EQ((*report)["href"], plain);
  expect_all_refused(*report);
  std::filesystem::remove_all(dir);
}

TEST_F(PageCommands, OnlyGrantedWindowLabelsMayCall) {
  // Each further window reports the label it was opened with (from its query) and what
  // kavro_app_ready answered: admitted windows reach the own-page check, which wants "main".
  const std::string window_page = test_page(R"(
    await report({window: new URLSearchParams(location.search).get('l'),
                  ready: await call('kavro_app_ready')});
  )");
  harness::put_page(kPanelHost, "/app/internet/window", window_page);
  harness::put_page(kPanelHost, kPanelPath, test_page(R"(
    const base = 'https://panel.kavro.test/app/internet/window?l=';
    await report({opened: [
      await call('kavro_open_window', {url: base + 'default'}),
      await call('kavro_open_window', {url: base + 'kavro-battle-1', label: 'kavro-battle-1'}),
      await call('kavro_open_window', {url: base + 'private-x', label: 'private-x'})]});
  )"));
  auto shell = start_shell();
  const auto opened = report_with("opened");
  ASSERT_TRUE(opened) << shell->stderr_text();
  // All three windows must open, so that a refusal seen later concerns the calling window and not
  // its opening.
  for (const auto& reply : (*opened)["opened"]) EXPECT_EQ(reply, kNull) << opened->dump();

  std::map<std::string, json> ready;
  // The windows may report in any order. Skipping labels already in `ready` makes each round wait
  // for a new one.
  for (int i = 0; i < 3; ++i) {
    const auto report = harness::wait_for_report(
        [&](const json& r) {
          return (r.contains("window") && !ready.contains(r["window"])) || r.contains("page_error");
        },
        15s);
    ASSERT_TRUE(report) << shell->stderr_text();
    ASSERT_TRUE(report->contains("window")) << report->dump();
    ready[(*report)["window"]] = (*report)["ready"];
  }
  EXPECT_TRUE(is_refusal(ready["default"], "kavro_app_ready")) << ready["default"].dump();
  for (const char* admitted : {"kavro-battle-1", "private-x"}) {
    EXPECT_EQ(ready[admitted],
              json({{"ok", false}, {"error", "ready: not the application's own page"}}))
        << admitted;
  }
}

}  // namespace
}  // namespace spine_test
