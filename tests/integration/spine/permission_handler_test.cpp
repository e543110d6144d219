// The main web view's permission handler on a real web view whose media requests reach the
// handler: the virtual display has no cameras or microphones, so this view uses WebKit's
// stand-in capture devices (a setting of this test's view, never of the shell's).
#include <gtest/gtest.h>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <optional>
#include <string>

#include "harness/origin.h"
#include "main/media_settings.h"
#include "main/permission_handler.h"

namespace {

using namespace std::chrono_literals;
using nlohmann::json;

// Runs the three requests one after another and stops the tracks of each stream, so no capture is
// left running when the next request is made. A result is "stream" or the name of the error, such
// as "NotAllowedError".
const char kMediaPage[] = R"(<!doctype html><meta charset="utf-8"><body><script>
async function media(constraints) {
  try {
    const stream = await navigator.mediaDevices.getUserMedia(constraints);
    stream.getTracks().forEach((t) => t.stop());
    return 'stream';
  } catch (e) {
    return e.name;
  }
}
(async () => {
  const result = {href: location.href, microphone: await media({audio: true}),
                  camera: await media({video: true}), both: await media({audio: true, video: true})};
  await fetch('/report', {method: 'POST', body: JSON.stringify(result)});
})();
</script></body>)";

class PermissionHandler : public testing::Test {
 protected:
  // GTK has to be initialised before any widget is made; if that fails, the fatal assertion keeps
  // the test body from running.
  void SetUp() override {
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
    harness::reset_origin();
    // Both hosts serve the same page, so a difference in the results can only come from the host.
    for (const char* host : {"panel.kavro.test", "play.kavro.test"}) {
      harness::put_page(host, "/spine/media.html", kMediaPage);
    }
    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    view_ = WEBKIT_WEB_VIEW(webkit_web_view_new());
    g_object_set(webkit_web_view_get_settings(view_), "enable-mock-capture-devices", TRUE, nullptr);
    gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
    gtk_widget_show_all(window_);
  }
  void TearDown() override {
    // TearDown also runs after a failed SetUp, when there is no window yet. Destroying the window
    // takes the view inside it along.
    if (window_) gtk_widget_destroy(window_);
  }

  // Loads `url` and returns the page's report, running the main loop meanwhile.
  std::optional<json> report_of(const std::string& url) {
    // Reports already present are skipped, so an earlier load of the same address cannot pass for
    // this one.
    const std::size_t seen = harness::reports().size();
    webkit_web_view_load_uri(view_, url.c_str());
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (std::chrono::steady_clock::now() < deadline) {
      // Nothing else runs the main loop here, and without it the view would neither load nor ask
      // for permission. Pending events are drained without blocking, so the deadline is still
      // looked at when nothing happens.
      while (g_main_context_iteration(nullptr, FALSE)) {
      }
      const auto reports = harness::reports();
      for (std::size_t i = seen; i < reports.size(); ++i) {
        if (reports[i].value("href", "") == url) return reports[i];
      }
      g_usleep(20'000);
    }
    return std::nullopt;
  }

  GtkWidget* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
};

TEST_F(PermissionHandler, AllowsCameraAndMicrophoneOnTheTrustedHostOnly) {
  kavro::enable_media_settings(view_);
  kavro::install_permission_handler(std::string("panel.kavro.test"), view_);

  const auto own = report_of("https://panel.kavro.test/spine/media.html");
  ASSERT_TRUE(own);
  EXPECT_EQ((*own)["microphone"], "stream") << own->dump();
  EXPECT_EQ((*own)["camera"], "stream") << own->dump();
  EXPECT_EQ((*own)["both"], "stream") << own->dump();

  // The same view and handler now show another host, so the decision has to follow the current
  // page.
  const auto other = report_of("https://play.kavro.test/spine/media.html");
  ASSERT_TRUE(other);
  EXPECT_EQ((*other)["microphone"], "NotAllowedError") << other->dump();
  EXPECT_EQ((*other)["camera"], "NotAllowedError") << other->dump();
}

TEST_F(PermissionHandler, WithoutATrustedHostEverythingIsDenied) {
  kavro::enable_media_settings(view_);
  kavro::install_permission_handler(std::nullopt, view_);
  // This is the host that gets streams in the test above; here it is denied because no host was
  // given.
  const auto own = report_of("https://panel.kavro.test/spine/media.html");
  ASSERT_TRUE(own);
  EXPECT_EQ((*own)["microphone"], "NotAllowedError") << own->dump();
  EXPECT_EQ((*own)["camera"], "NotAllowedError") << own->dump();
}

}  // namespace
