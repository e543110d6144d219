#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "main/own_page_rule.h"
#include "main/panel_url.h"
#include "main/permission_policy.h"
#include "main/start_address.h"

namespace kavro {
namespace {

// The test build's panel address is on panel.kavro.test.
TEST(PanelUrl, IsTheWebOriginAndThePanelPath) {
  EXPECT_EQ(panel_url(), "https://panel.kavro.test/app/internet?standalone=1&sv=1.0.0.13");
}

TEST(ChooseStartAddress, KeepsAnAcceptedArgumentAsGiven) {
  for (const char* accepted : {
           "https://panel.kavro.test/", "https://panel.kavro.test",
           "https://panel.kavro.test/other/path", "https://panel.kavro.test/app?x=1",
           "https://panel.kavro.test/app#frag", "https://user:pw@panel.kavro.test/app",
           "https://panel.kavro.test:443/app", "https://panel.kavro.test:8443/app",
           "HTTPS://PANEL.Kavro.TEST/App", "  https://panel.kavro.test/app  ",
           "https://panel%2Ekavro.test/",  // the parser decodes the host
       }) {
    EXPECT_EQ(choose_start_address(accepted), accepted);
  }
}

TEST(ChooseStartAddress, FallsBackToThePanelAddress) {
  for (const char* refused : {
           "http://panel.kavro.test/app",
           "https://play.kavro.test/app",
           "https://a.panel.kavro.test/",
           "https://panel.kavro.test./",
           "https://kavro.test/",
           "https://panel.kavro.test.evil.example/",
           "https://evil.example/?https://panel.kavro.test/",
           "wss://panel.kavro.test/",
           "/app/internet",
           "panel.kavro.test",
           "",
           "--KAVRO-SIGNOUT",
           "--kavro-signout=1",
           "https://",
           "https://panel.kavro.test\xff/",
           "https://panel.kavro.test/\xff",
       }) {
    EXPECT_EQ(choose_start_address(refused), panel_url()) << refused;
  }
  EXPECT_EQ(choose_start_address(std::nullopt), panel_url());
}

TEST(DecidePermission, AllowsMediaAndLocationOnTheTrustedHostOnly) {
  using K = PermissionKind;
  using D = PermissionDecision;
  const std::optional<std::string> trusted = "panel.kavro.test";
  const struct {
    std::optional<std::string_view> address;
    std::optional<std::string> trusted;
    K kind;
    D expected;
  } cases[] = {
      {"https://panel.kavro.test/app", trusted, K::UserMedia, D::Allow},
      {"https://panel.kavro.test/app", trusted, K::Geolocation, D::Allow},
      {"https://panel.kavro.test/app", trusted, K::Other, D::Deny},
      {"http://panel.kavro.test:8080/x", trusted, K::UserMedia, D::Allow},
      {"https://PANEL.kavro.test/", trusted, K::Geolocation, D::Allow},
      {"https://play.kavro.test/app", trusted, K::UserMedia, D::Deny},
      {"https://evil.example/", trusted, K::Geolocation, D::Deny},
      {"https://a.panel.kavro.test/", trusted, K::UserMedia, D::Deny},
      {"about:blank", trusted, K::UserMedia, D::Deny},
      {"data:text/html,hi", trusted, K::Geolocation, D::Deny},
      {"not a url", trusted, K::UserMedia, D::Deny},
      {std::nullopt, trusted, K::UserMedia, D::Deny},
      {"https://panel.kavro.test/", std::nullopt, K::UserMedia, D::Deny},
      {"https://panel.kavro.test/", std::string("panel.kavro.tes"), K::UserMedia, D::Deny},
      {"https://panel.kavro.test/", std::string(""), K::UserMedia, D::Deny},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(decide_permission(c.address, c.trusted, c.kind), c.expected)
        << c.address.value_or("(none)") << " trusted " << c.trusted.value_or("(none)");
  }
}

TEST(IsOwnPage, MainWindowOnHttpsPanelHost) {
  const struct {
    const char* label;
    const char* address;
    bool own;
  } cases[] = {
      {"main", "https://panel.kavro.test/app/internet?standalone=1", true},
      {"main", "https://panel.kavro.test:8443/other", true},
      {"main", "https://u:p@panel.kavro.test/#x", true},
      {"main", "http://panel.kavro.test/app", false},
      {"main", "https://play.kavro.test/app", false},
      {"main", "https://a.b.kavro.test/app", false},
      {"main", "kavro-asset://localhost/index.html", false},
      {"main", "about:blank", false},
      {"main", "", false},
      {"kavro-battle-1", "https://panel.kavro.test/app", false},
      {"Main", "https://panel.kavro.test/app", false},
      {"main ", "https://panel.kavro.test/app", false},
      {"private-x", "https://panel.kavro.test/app", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_own_page(c.label, c.address), c.own) << c.label << " " << c.address;
  }
}

}  // namespace
}  // namespace kavro
