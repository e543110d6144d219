#include <gtest/gtest.h>

#include "weburl/origin_pattern.h"

namespace weburl {
namespace {

bool matches(std::string_view pattern, std::string_view address) {
  const auto compiled = OriginPattern::compile(pattern);
  EXPECT_TRUE(compiled) << pattern << ": " << compiled.error();
  const auto url = parse(address);
  EXPECT_TRUE(url) << address;
  return compiled && url && compiled->matches(*url);
}

// The access table's three remote patterns: the web origin, the second origin, and any
// subdomain of the maker's domain.
TEST(OriginPattern, AccessTablePatterns) {
  struct Case {
    std::string_view pattern;
    std::string_view address;
    bool admitted;
  };
  const Case cases[] = {
      {"https://panel.kavro.test", "https://panel.kavro.test/app/internet?standalone=1&sv=1.0.0.13",
       true},
      {"https://panel.kavro.test", "https://panel.kavro.test", true},
      {"https://panel.kavro.test", "https://panel.kavro.test/a/b?q=1#frag", true},
      {"https://panel.kavro.test", "https://PANEL.Kavro.test:443/x", true},
      {"https://panel.kavro.test", "https://user:pw@panel.kavro.test/", true},
      {"https://panel.kavro.test", "http://panel.kavro.test/", false},
      {"https://panel.kavro.test", "wss://panel.kavro.test/", false},
      {"https://panel.kavro.test", "https://panel.kavro.test:8443/", false},
      {"https://panel.kavro.test", "https://play.kavro.test/", false},
      {"https://panel.kavro.test", "https://a.panel.kavro.test/", false},
      {"https://panel.kavro.test", "https://panel.kavro.test.evil.example/", false},
      {"https://panel.kavro.test", "https://panel.kavro.test./", false},
      {"https://panel.kavro.test", "https://panel.kavro.test@evil.example/", false},
      {"https://play.kavro.test", "https://play.kavro.test/game?id=3", true},
      {"https://play.kavro.test", "https://panel.kavro.test/", false},
      {"https://*.kavro.test", "https://panel.kavro.test/app", true},
      {"https://*.kavro.test", "https://a.b.kavro.test/", true},
      {"https://*.kavro.test", "https://x.y.z.kavro.test/p?q#f", true},
      {"https://*.kavro.test", "https://A.B.KAVRO.TEST/", true},
      {"https://*.kavro.test", "https://kavro.test/", false},
      {"https://*.kavro.test", "https://.kavro.test/", false},
      {"https://*.kavro.test", "https://evilkavro.test/", false},
      {"https://*.kavro.test", "https://kavro.test.evil.example/", false},
      {"https://*.kavro.test", "https://a.kavro.test.evil.example/", false},
      {"https://*.kavro.test", "http://a.kavro.test/", false},
      {"https://*.kavro.test", "https://a.kavro.test:444/", false},
      {"https://*.kavro.test", "https://evil.example/?a.kavro.test", false},
      {"https://*.kavro.test", "https://evil.example/#.kavro.test", false},
      {"https://*.kavro.test", "blob:https://a.kavro.test/uuid", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(matches(c.pattern, c.address), c.admitted) << c.pattern << " vs " << c.address;
  }
}

TEST(OriginPattern, PortsPathsAndCanonicalForms) {
  struct Case {
    std::string_view pattern;
    std::string_view address;
    bool admitted;
  };
  const Case cases[] = {
      // Empty and "/" paths match any path; a given path matches itself only.
      {"https://a.test/", "https://a.test/deep/path?x", true},
      {"https://a.test/app", "https://a.test/app", true},
      {"https://a.test/app", "https://a.test/app?x=1#y", true},
      {"https://a.test/app", "https://a.test/app/", false},
      {"https://a.test/app", "https://a.test/other", false},
      {"https://a.test/a b", "https://a.test/a%20b", true},
      // A given port, and the default port written out.
      {"https://a.test:8443", "https://a.test:8443/", true},
      {"https://a.test:8443", "https://a.test/", false},
      {"https://a.test:443", "https://a.test/", true},
      {"http://a.test", "http://a.test:80/", true},
      // The pattern's host is read by the same parser as the address.
      {"HTTPS://A.Test", "https://a.test/", true},
      {"https://xn--9ca.test", "https://\xC3\xA9.test/", true},
      {"https://\xC3\xA9.test", "https://xn--9ca.test/", true},
      {"https://127.0.0.1", "https://0x7f.1/", true},
      {"https://[::1]:8443", "https://[0:0::1]:8443/", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(matches(c.pattern, c.address), c.admitted) << c.pattern << " vs " << c.address;
  }
}

TEST(OriginPattern, SyntaxBeyondLiteralsIsRefused) {
  const std::string_view refused[] = {
      "https://:host.kavro.test",  // named group
      "https://a.test/:id",        // named group in the path
      "https://a.test:port",       // named group for the port
      "https://(.*).kavro.test",   // regular expression
      "https://a.test/(foo)",      // regular expression
      "https://{a.}?kavro.test",   // group with modifier
      "https://a.test/x?",         // modifier
      "https://a.test/x+",         // modifier
      "https://a.test/x*",         // wildcard outside the host prefix
      "https://a.*.test",          // wildcard inside the host
      "https://*",                 // wildcard as the whole host
      "*://a.test",                // wildcard scheme
      "https://a.test/#frag",      // fragment
      "https://a\\.test",          // escape
      "https://user@a.test",       // user info
      "https://",                  // no host
      "https://*.",                // no domain after the wildcard
      "a.test",                    // no scheme
      "://a.test",                 // empty scheme
      "1https://a.test",           // bad scheme
      "https://a.test:99999",      // port out of range
      "https://a.test:",           // empty port
      "https://a b.test",          // not a host
  };
  for (std::string_view text : refused) {
    const auto compiled = OriginPattern::compile(text);
    EXPECT_FALSE(compiled) << text;
    if (!compiled) {
      EXPECT_FALSE(compiled.error().empty()) << text;
    }
  }
  const auto ok = OriginPattern::compile("https://*.kavro.test");
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->text(), "https://*.kavro.test");
}

}  // namespace
}  // namespace weburl
