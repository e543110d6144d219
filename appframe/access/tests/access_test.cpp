/*
 * Checks label matching and the access decision by running tables of cases through GlobPattern and
 * check_access. The glob and grant helpers build the entries of one small table, which fixture
 * returns afresh to each access test. Each row of cases then changes the key, a label or the page
 * address, so a failure points to the condition that decided it.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "appframe/access.h"
#include "weburl/url.h"

namespace appframe {
namespace {

struct GlobCase {
  const char* pattern;
  const char* label;
  bool matches;
};

TEST(GlobPattern, MatchesWholeLabelCaseSensitively) {
  const GlobCase cases[] = {
      {"main", "main", true},
      {"main", "Main", false},
      {"main", "mainx", false},
      {"main", "xmain", false},
      {"main", "", false},
      {"kavro-battle-*", "kavro-battle-", true},
      {"kavro-battle-*", "kavro-battle-1", true},
      {"kavro-battle-*", "kavro-battle-a-b", true},
      {"kavro-battle-*", "kavro-battle", false},
      {"kavro-battle-*", "Kavro-battle-1", false},
      {"kavro-battle-*", "xkavro-battle-1", false},
      {"private-*", "private-x", true},
      {"private-*", "private", false},
      {"*", "", true},
      {"*", "anything", true},
      {"", "", true},
      {"", "a", false},
      {"*a", "bba", true},
      {"*a", "ab", false},
      {"a*c", "abcbc", true},  // the first "c" is not the end: needs a backtrack
      {"a*b*c", "aXbYc", true},
      {"a*b*c", "aXbY", false},
      {"a**", "a", true},
      {"?", "x", false},  // only '*' is special
      {"[ab]", "a", false},
      {"[ab]", "[ab]", true},
  };
  for (const auto& c : cases) {
    auto pattern = GlobPattern::compile(c.pattern);
    // Ends the test at a pattern that did not compile, because the next lines dereference it; the
    // EXPECT checks let the remaining rows run.
    ASSERT_TRUE(pattern.has_value()) << c.pattern;
    // "a*c" on "abcbc" shows the backtrack: the star first swallows "b" and "c" matches at index
    // 2, but label text remains, so the star grows to "bcb" and the final "c" matches.
    EXPECT_EQ(pattern->matches(c.label), c.matches) << c.pattern << " vs " << c.label;
    EXPECT_EQ(pattern->text(), c.pattern);
  }
}

GlobPattern glob(const char* text) {
  // Dereferenced unchecked, which holds because compile accepts any text.
  return *GlobPattern::compile(text);
}

// Sets exactly one side of the origin: nullopt makes a grant for local pages, an address makes one
// for that remote origin. The address has to compile, since the result is dereferenced unchecked.
CommandGrant grant(std::vector<GlobPattern> windows, std::vector<GlobPattern> webviews,
                   std::optional<const char*> remote) {
  CommandGrant g;
  g.window_patterns = std::move(windows);
  g.webview_patterns = std::move(webviews);
  if (remote) {
    g.origin.remote = *weburl::OriginPattern::compile(*remote);
  } else {
    g.origin.local = true;
  }
  return g;
}

// A small table: "local" for local pages of "main"; "remote" for https://site.test in
// "main"; "by-webview" for local pages in a web view labelled "inner-*" of any window;
// "blocked" allowed but also denied; "empty" with a grant that names no label.
CommandAccessTable fixture() {
  CommandAccessTable t;
  t.allowed["local"].push_back(grant({glob("main")}, {}, std::nullopt));
  t.allowed["remote"].push_back(grant({glob("main")}, {}, "https://site.test"));
  t.allowed["by-webview"].push_back(grant({glob("main")}, {glob("inner-*")}, std::nullopt));
  // The "*" pattern would admit any window on a local page, so a refusal of this key can only come
  // from the denied map.
  t.allowed["blocked"].push_back(grant({glob("*")}, {}, std::nullopt));
  // Names a window that no case uses. The refusal of "main" therefore shows that the patterns of a
  // denied entry are not consulted.
  t.denied["blocked"].push_back(grant({glob("nobody")}, {}, std::nullopt));
  // The origin fits a local page, but two empty pattern lists match no label, so the grant admits
  // nobody.
  t.allowed["empty"].push_back(grant({}, {}, std::nullopt));
  return t;
}

struct CheckCase {
  const char* key;
  const char* window;
  const char* webview;
  const char* page;  // nullptr: a local page
  Access expected;
};

TEST(CheckAccess, OriginAndLabelsDecide) {
  const CommandAccessTable table = fixture();
  const CheckCase cases[] = {
      {"local", "main", "main", nullptr, Access::Allowed},
      {"local", "main", "main", "https://site.test/", Access::Refused},
      {"local", "other", "other", nullptr, Access::Refused},
      {"remote", "main", "main", "https://site.test/a?b#c", Access::Allowed},
      {"remote", "main", "main", nullptr, Access::Refused},
      {"remote", "main", "main", "https://other.test/", Access::Refused},
      {"remote", "main", "main", "http://site.test/", Access::Refused},
      // Either label may match: the web view's alone is enough.
      {"by-webview", "other", "inner-1", nullptr, Access::Allowed},
      {"by-webview", "main", "other", nullptr, Access::Allowed},
      {"by-webview", "other", "other", nullptr, Access::Refused},
      // A denied key is refused whoever calls, before the allowed grants are looked at.
      {"blocked", "main", "main", nullptr, Access::Refused},
      {"empty", "main", "main", nullptr, Access::Refused},
      {"absent", "main", "main", nullptr, Access::Refused},
      {"", "main", "main", nullptr, Access::Refused},
  };
  for (const auto& c : cases) {
    // Declared outside the branch because origin keeps a pointer to it, which must stay valid
    // until check_access returns.
    std::optional<weburl::Url> url;
    PageOrigin origin{.local = true};
    if (c.page != nullptr) {
      url = weburl::parse(c.page);
      ASSERT_TRUE(url.has_value()) << c.page;
      origin = PageOrigin{.local = false, .remote = &*url};
    }
    EXPECT_EQ(check_access(table, c.key, c.window, c.webview, origin), c.expected)
        << c.key << " / " << c.window << " / " << c.webview << " / "
        << (c.page ? c.page : "(local)");
  }
}

// Uses the key and label that the "remote" grant accepts, so the null address alone causes the
// refusal.
TEST(CheckAccess, RemotePageWithoutAddressIsRefused) {
  const CommandAccessTable table = fixture();
  EXPECT_EQ(check_access(table, "remote", "main", "main", PageOrigin{.local = false}),
            Access::Refused);
}

}  // namespace
}  // namespace appframe
