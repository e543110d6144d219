// Plain WebKitGTK under the sandbox: a window loads https://panel.kavro.test/ with WebKit's
// default (failing) TLS policy, and the page's report reaches the origin. A host the
// certificate does not name fails with a TLS error, so the pass is not WebKit trusting anything.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <string>
#include <thread>

#include "harness/origin.h"

namespace {

using namespace std::chrono_literals;

// The signal handlers write this and the tests read it between turns of the GTK loop, all on one
// thread, so it needs no locking.
struct LoadWatch {
  bool finished = false;
  bool tls_error = false;
  GTlsCertificateFlags tls_flags = static_cast<GTlsCertificateFlags>(0);
  std::string failure;
};

// WebKit also emits the finished event after a failed load, so finished alone does not mean that
// the page loaded.
void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  if (event == WEBKIT_LOAD_FINISHED) static_cast<LoadWatch*>(data)->finished = true;
}

gboolean on_tls_error(WebKitWebView*, gchar*, GTlsCertificate*, GTlsCertificateFlags flags,
                      gpointer data) {
  auto* w = static_cast<LoadWatch*>(data);
  w->tls_error = true;
  w->tls_flags = flags;
  return FALSE;  // keep WebKit's default: the load fails
}

// The error belongs to the signal emission, so its text is copied. An empty string in failure
// stands for no failure.
gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar*, GError* error, gpointer data) {
  static_cast<LoadWatch*>(data)->failure = error->message;
  return FALSE;
}

// Runs the GTK loop until `done` or the time runs out.
template <typename Done>
bool spin_until(Done done, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    // The condition is tested before the deadline, so something that came true during the last
    // turn still counts as success even if time has run out since.
    if (std::chrono::steady_clock::now() >= deadline) return false;
    while (g_main_context_pending(nullptr)) g_main_context_iteration(nullptr, FALSE);
    // The inner loop handles pending events without blocking; this pause keeps the outer loop from
    // using a full core while it waits.
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

class HarnessWebKit : public testing::TestWithParam<bool> {
 protected:
  // Unlike gtk_init, gtk_init_check returns false when there is no display instead of ending the
  // process, so the cause shows up as a test failure.
  static void SetUpTestSuite() { ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display"; }

  void SetUp() override {
    harness::reset_origin();
    context_ = webkit_web_context_new();
    // The sandbox setting has to be made before the context starts a web process, hence before the
    // view is created.
    webkit_web_context_set_sandbox_enabled(context_, GetParam());
    // Sinking the floating reference gives the fixture its own reference beside the container's,
    // so view_ stays valid in TearDown after the window is destroyed.
    view_ = WEBKIT_WEB_VIEW(
        g_object_ref_sink(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_, nullptr)));
    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window_), 800, 600);
    gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
    gtk_widget_show_all(window_);
    g_signal_connect(view_, "load-changed", G_CALLBACK(on_load_changed), &watch_);
    g_signal_connect(view_, "load-failed-with-tls-errors", G_CALLBACK(on_tls_error), &watch_);
    g_signal_connect(view_, "load-failed", G_CALLBACK(on_load_failed), &watch_);
  }

  void TearDown() override {
    // The window drops its reference to the view first, then the fixture drops its own. Events
    // still pending are handled while watch_ exists, so they do not spill into the next test.
    gtk_widget_destroy(window_);
    g_object_unref(view_);
    g_object_unref(context_);
    while (g_main_context_pending(nullptr)) g_main_context_iteration(nullptr, FALSE);
  }

  WebKitWebContext* context_ = nullptr;
  WebKitWebView* view_ = nullptr;
  GtkWidget* window_ = nullptr;
  LoadWatch watch_;
};

TEST_P(HarnessWebKit, LoadsThePanelHostAndItsPageReports) {
  webkit_web_view_load_uri(view_, "https://panel.kavro.test/");
  std::optional<nlohmann::json> report;
  // The report is polled with a zero wait because the waiting has to happen in spin_until, where
  // the GTK loop keeps turning. A TLS error or failed load also ends the wait, so a broken run
  // need not take the full 20 seconds.
  const bool reported = spin_until(
      [&] {
        report = harness::wait_for_report(
            [](const nlohmann::json& r) { return r.value("page", "") == "index"; }, 0ms);
        return report.has_value() || watch_.tls_error || !watch_.failure.empty();
      },
      20s);
  EXPECT_FALSE(watch_.tls_error) << "TLS error flags " << watch_.tls_flags;
  EXPECT_EQ(watch_.failure, "");
  // reported is also true when the wait ended on an error, so the report itself must be tested
  // before it is dereferenced.
  ASSERT_TRUE(reported && report) << "the page never reported";
  EXPECT_EQ((*report)["href"], "https://panel.kavro.test/");
  EXPECT_EQ((*report)["secure"], true);

  const auto seen = harness::wait_for_request(
      [](const harness::RecordedRequest& r) { return r.path == "/report"; }, 0ms);
  ASSERT_TRUE(seen);
  EXPECT_EQ(seen->method, "POST");
  EXPECT_EQ(seen->host, "panel.kavro.test");
  EXPECT_EQ(seen->headers.at("origin"), "https://panel.kavro.test");
}

TEST_P(HarnessWebKit, CertificateNotNamingTheHostFails) {
  webkit_web_view_load_uri(view_, "https://127.0.0.2/");
  // Waiting for finished as well means that a load which wrongly succeeds fails the next check at
  // once instead of running into the timeout.
  ASSERT_TRUE(spin_until([&] { return watch_.tls_error || watch_.finished; }, 20s));
  EXPECT_TRUE(watch_.tls_error);
  // The flags are a bit set and others may be raised too, so only the identity bit is tested.
  EXPECT_TRUE(watch_.tls_flags & G_TLS_CERTIFICATE_BAD_IDENTITY) << watch_.tls_flags;
}

INSTANTIATE_TEST_SUITE_P(WebProcessSandbox, HarnessWebKit, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                           return info.param ? "sandboxed" : "unsandboxed";
                         });

}  // namespace
