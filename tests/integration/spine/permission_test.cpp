#include <gtest/gtest.h>

#include "spine_shell.h"

namespace spine_test {
namespace {

using nlohmann::json;

// Asks for the location and for notifications in the shell's main window, and reports how
// each ended: "error 1" is the location denial; another error got past the permission (the
// sandbox has no position source). Camera and microphone requests need capture devices, which
// the virtual display lacks: the handler's own test covers them.
const std::string kAskEverything = R"(
  const geo = await new Promise((resolve) => navigator.geolocation.getCurrentPosition(
      () => resolve('position'), (e) => resolve('error ' + e.code), {timeout: 5000}));
  const notification = await Notification.requestPermission();
  await report({asked: {geo, notification}});
)";

std::string then_go_to(const std::string& target) {
  return kAskEverything + "  location.href = " + json(target).dump() + ";\n";
}

TEST(MainWindowPermissions, LocationAllowedOnlyOnTheStartHostNotificationsNever) {
  harness::reset_origin();
  const std::string other = "https://play.kavro.test/spine/ask.html";
  harness::put_page(kPanelHost, kPanelPath, test_page(then_go_to(other)));
  harness::put_page("play.kavro.test", "/spine/ask.html", test_page(kAskEverything));
  auto shell = start_shell();

  const auto own = harness::wait_for_report(
      [](const json& r) { return r.value("href", "") == kPanelUrl || r.contains("page_error"); },
      30s);
  ASSERT_TRUE(own) << shell->stderr_text();
  ASSERT_TRUE(own->contains("asked")) << own->dump();
  const json& allowed = (*own)["asked"];
  EXPECT_NE(allowed["geo"], "error 1") << allowed.dump();
  EXPECT_EQ(allowed["notification"], "denied");

  const auto away = harness::wait_for_report(
      [&](const json& r) { return r.value("href", "") == other || r.contains("page_error"); }, 30s);
  ASSERT_TRUE(away) << shell->stderr_text();
  ASSERT_TRUE(away->contains("asked")) << away->dump();
  const json& denied = (*away)["asked"];
  EXPECT_EQ(denied["geo"], "error 1");
  EXPECT_EQ(denied["notification"], "denied");
}

// A foreign page that has started to leave for the start host is still the page on screen:
// while the redirect's target is on its way (and names the start host already), its requests
// are denied as before. Each round asks from a new empty frame of the page: a page remembers
// a denial and would not ask again.
TEST(MainWindowPermissions, AForeignPageLeavingForTheStartHostIsStillDenied) {
  harness::reset_origin();
  const std::string foreign = "https://evil.example/spine/leave.html";
  harness::put_page(kPanelHost, kPanelPath, test_page("location.href = " + json(foreign).dump()));
  script_slow_redirect("evil.example", "/spine/to-panel", "/spine/slow.html");
  harness::put_page("evil.example", "/spine/leave.html", test_page(kBeacon + R"(
    const ask = async () => {
      const frame = document.body.appendChild(document.createElement('iframe'));
      const answer = await new Promise((resolve) =>
          frame.contentWindow.navigator.geolocation.getCurrentPosition(
              () => resolve('position'), (e) => resolve('error ' + e.code), {timeout: 2000}));
      frame.remove();
      return answer;
    };
    location.href = '/spine/to-panel';
    for (let round = 0; ; round++) {
      beacon({round, geo: await ask()});
      await new Promise((r) => setTimeout(r, 100));
    }
  )"));
  auto shell = start_shell();
  const auto rounds =
      rounds_during_load("/spine/slow.html", [](const json& r) { return r.contains("geo"); });
  ASSERT_FALSE(rounds.empty()) << shell->stderr_text();
  for (const auto& r : rounds) EXPECT_EQ(r["geo"], "error 1") << r.dump();
}

}  // namespace
}  // namespace spine_test
