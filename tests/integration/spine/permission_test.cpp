#include <gtest/gtest.h>

#include "spine_shell.h"

namespace spine_test {
namespace {

using nlohmann::json;

// Asks for location, the microphone, the camera and notifications, and reports how each
// ended: "error 1" and "NotAllowedError" are the denials; anything else got past the
// permission (a virtual display has no devices and no position source).
const std::string kAskEverything = R"(
  const geo = await new Promise((resolve) => navigator.geolocation.getCurrentPosition(
      () => resolve('position'), (e) => resolve('error ' + e.code), {timeout: 5000}));
  async function media(constraints) {
    try {
      const stream = await navigator.mediaDevices.getUserMedia(constraints);
      stream.getTracks().forEach((t) => t.stop());
      return 'stream';
    } catch (e) {
      return e.name;
    }
  }
  const notification = await Notification.requestPermission();
  await report({asked: {geo, microphone: await media({audio: true}),
                        camera: await media({video: true}), notification}});
)";

std::string then_go_to(const std::string& target) {
  return kAskEverything + "  location.href = " + json(target).dump() + ";\n";
}

TEST(MediaPermissions, AllowedOnlyOnTheStartHost) {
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
  EXPECT_NE(allowed["microphone"], "NotAllowedError") << allowed.dump();
  EXPECT_NE(allowed["camera"], "NotAllowedError") << allowed.dump();
  EXPECT_EQ(allowed["notification"], "denied");

  const auto away = harness::wait_for_report(
      [&](const json& r) { return r.value("href", "") == other || r.contains("page_error"); }, 30s);
  ASSERT_TRUE(away) << shell->stderr_text();
  ASSERT_TRUE(away->contains("asked")) << away->dump();
  const json& denied = (*away)["asked"];
  EXPECT_EQ(denied["geo"], "error 1");
  EXPECT_EQ(denied["microphone"], "NotAllowedError");
  EXPECT_EQ(denied["camera"], "NotAllowedError");
  EXPECT_EQ(denied["notification"], "denied");
}

}  // namespace
}  // namespace spine_test
