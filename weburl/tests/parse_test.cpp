// Cases the shared URL data does not reach: raw bytes, sizes, and the same-host rule the
// shell builds on these results.
#include <gtest/gtest.h>

#include <unicode/uidna.h>

#include <random>
#include <string>
#include <vector>

#include "weburl/url.h"

namespace weburl {
namespace {

TEST(ParseBytes, IllFormedUtf8IsReadAsReplacementCharacters) {
  struct Case {
    std::string input;
    std::string href;  // empty: failure
  };
  const Case cases[] = {
      // Each maximal ill-formed subpart is one U+FFFD, percent-encoded as UTF-8.
      {"https://a.test/\xFF", "https://a.test/%EF%BF%BD"},
      {"https://a.test/\xE2\x82", "https://a.test/%EF%BF%BD"},
      {"https://a.test/\xE2\x82x", "https://a.test/%EF%BF%BDx"},
      {"https://a.test/\xC0\xAF", "https://a.test/%EF%BF%BD%EF%BF%BD"},
      {"https://a.test/\xED\xA0\x80", "https://a.test/%EF%BF%BD%EF%BF%BD%EF%BF%BD"},
      {"https://a.test/?\xF4\x90\x80\x80", "https://a.test/?%EF%BF%BD%EF%BF%BD%EF%BF%BD%EF%BF%BD"},
      {"https://a.test/#\xF0\x9F\x98", "https://a.test/#%EF%BF%BD"},
      // A well-formed sequence next to a broken one survives.
      {"https://a.test/\xC3\xA9\xC3", "https://a.test/%C3%A9%EF%BF%BD"},
      // U+FFFD is not allowed in a domain, raw or percent-encoded.
      {"https://a\xFF.test/", ""},
      {"https://a%FF.test/", ""},
      // An opaque host keeps it, encoded.
      {"sc://a\xFF/", "sc://a%EF%BF%BD/"},
  };
  for (const auto& c : cases) {
    const auto url = parse(c.input);
    if (c.href.empty()) {
      EXPECT_FALSE(url) << c.input;
    } else {
      ASSERT_TRUE(url) << c.input;
      EXPECT_EQ(url->href(), c.href) << c.input;
    }
  }
}

TEST(ParseBytes, NulBytesAreDataNotTerminators) {
  const std::string path_nul("https://a.test/x\0y", 18);
  ASSERT_TRUE(parse(path_nul));
  EXPECT_EQ(parse(path_nul)->path(), "/x%00y");
  // Leading and trailing NULs are C0 controls and trimmed.
  const std::string padded("\0https://a.test/\0", 17);
  ASSERT_TRUE(parse(padded));
  EXPECT_EQ(parse(padded)->href(), "https://a.test/");
  EXPECT_FALSE(parse(std::string("https://a\0b.test/", 17)));
}

TEST(ParseSizes, LongInputsFinish) {
  const std::string long_path = "https://a.test/" + std::string(1 << 20, 'x');
  ASSERT_TRUE(parse(long_path));
  EXPECT_EQ(parse(long_path)->path().size(), (1u << 20) + 1);

  const std::string long_host = "https://" + std::string(1 << 20, 'a') + "/";
  ASSERT_TRUE(parse(long_host));
  EXPECT_EQ(parse(long_host)->host()->size(), 1u << 20);

  std::string idn_host = "https://";
  for (int i = 0; i < 50000; ++i) idn_host += "\xC3\xA9.";  // "é." repeated
  EXPECT_TRUE(parse(idn_host + "test/"));

  std::string ats = "https://";
  for (int i = 0; i < 100000; ++i) ats += "u@";
  ats += "a.test/";
  ASSERT_TRUE(parse(ats));
  EXPECT_EQ(parse(ats)->host(), "a.test");
}

TEST(ParseSizes, DeepDotDotRunsStopAtTheRoot) {
  std::string deep = "https://a.test/";
  for (int i = 0; i < 100000; ++i) deep += "d/";
  for (int i = 0; i < 200000; ++i) deep += "../";
  deep += "top";
  ASSERT_TRUE(parse(deep));
  EXPECT_EQ(parse(deep)->href(), "https://a.test/top");

  std::string file = "file:///C:/";
  for (int i = 0; i < 1000; ++i) file += "%2e%2E/";
  ASSERT_TRUE(parse(file + "x"));
  EXPECT_EQ(parse(file + "x")->href(), "file:///C:/x");  // a drive letter is never popped
}

// The shell accepts an address when it parses, its scheme is https and its host equals the
// panel host as the parser gives it; port, user info, path and query do not count.
bool on_panel_host(std::string_view address) {
  static const auto panel = parse("https://panel.kavro.test/app/internet?standalone=1&sv=1.0.0.13");
  const auto url = parse(address);
  return url && url->scheme() == "https" && url->host() && url->host() == panel->host();
}

TEST(SameHost, HostEqualityFollowsTheParser) {
  struct Case {
    std::string_view address;
    bool same;
  };
  const Case cases[] = {
      {"https://panel.kavro.test/app/other?x=1#frag", true},
      {"HTTPS://PANEL.KAVRO.TEST/app", true},
      {"https://Panel.Kavro.Test", true},
      {"https://panel.kavro.test:443/", true},
      {"https://panel.kavro.test:8443/", true},
      {"https://user:secret@panel.kavro.test/", true},
      {"  https://panel.kavro.test/app  ", true},
      {"\thttps://panel.kav\nro.test/", true},
      {"https://panel%2Ekavro%2etest/", true},
      {"https://panel\xE3\x80\x82kavro.test/", true},  // ideographic full stop
      {"https:panel.kavro.test/", true},               // special scheme, slashes optional
      {"https://panel.kavro.test\\@evil.example/", true},
      {"http://panel.kavro.test/", false},
      {"wss://panel.kavro.test/", false},
      {"https://a.panel.kavro.test/", false},
      {"https://kavro.test/", false},
      {"https://panel.kavro.test./", false},  // the root dot makes another host text
      {"https://panel.kavro.test.evil.example/", false},
      {"https://panel.kavro.test@evil.example/", false},
      {"https://evil.example\\@panel.kavro.test/", false},
      {"https://evil.example#@panel.kavro.test/", false},
      {"/app/internet", false},
      {"panel.kavro.test", false},
      {"", false},
      {"--kavro-signout", false},
      {"--KAVRO-SIGNIN-STATE", false},
      {"--kavro-signout=1", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(on_panel_host(c.address), c.same) << c.address;
  }
}

TEST(Components, AbsentAndEmptyAreDistinct) {
  const auto none = parse("https://a.test/p");
  ASSERT_TRUE(none);
  EXPECT_FALSE(none->query());
  EXPECT_FALSE(none->fragment());
  const auto empty = parse("https://a.test/p?#");
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->query(), "");
  EXPECT_EQ(empty->fragment(), "");
  EXPECT_EQ(empty->href(), "https://a.test/p?#");

  const auto no_host = parse("mailto:someone@a.test");
  ASSERT_TRUE(no_host);
  EXPECT_FALSE(no_host->host());
  EXPECT_TRUE(no_host->has_opaque_path());
  const auto empty_host = parse("file:///etc/hosts");
  ASSERT_TRUE(empty_host);
  EXPECT_EQ(empty_host->host(), "");
}

TEST(Components, DefaultPortIsDroppedOthersKept) {
  struct Case {
    std::string_view input;
    std::optional<std::uint16_t> port;
    std::string_view origin;
  };
  const Case cases[] = {
      {"https://a.test:443/", std::nullopt, "https://a.test"},
      {"https://a.test:0443/", std::nullopt, "https://a.test"},
      {"https://a.test:80/", 80, "https://a.test:80"},
      {"http://a.test:80/", std::nullopt, "http://a.test"},
      {"wss://a.test:443/", std::nullopt, "wss://a.test"},
      {"https://a.test:65535/", 65535, "https://a.test:65535"},
      {"sc://a.test:443/", 443, "null"},
  };
  for (const auto& c : cases) {
    const auto url = parse(c.input);
    ASSERT_TRUE(url) << c.input;
    EXPECT_EQ(url->port(), c.port) << c.input;
    EXPECT_EQ(url->origin(), c.origin) << c.input;
  }
  EXPECT_FALSE(parse("https://a.test:65536/"));
  EXPECT_FALSE(parse("https://a.test:4294967739/"));  // 2^32 + 443 must not wrap
}

// Host of "https://<domain>/" straight from ICU, converting the whole name in one call, as the
// reference for names long enough to be converted in pieces.
std::optional<std::string> icu_whole_name(const std::string& domain) {
  UErrorCode status = U_ZERO_ERROR;
  UIDNA* idna =
      uidna_openUTS46(UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ | UIDNA_NONTRANSITIONAL_TO_ASCII |
                          UIDNA_NONTRANSITIONAL_TO_UNICODE,
                      &status);
  std::string out(domain.size() * 4 + 64, '\0');
  UIDNAInfo info = UIDNA_INFO_INITIALIZER;
  const int32_t length =
      uidna_nameToASCII_UTF8(idna, domain.data(), static_cast<int32_t>(domain.size()), out.data(),
                             static_cast<int32_t>(out.size()), &info, &status);
  uidna_close(idna);
  const std::uint32_t ignored = UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG |
                                UIDNA_ERROR_DOMAIN_NAME_TOO_LONG | UIDNA_ERROR_LEADING_HYPHEN |
                                UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;
  if (U_FAILURE(status) || (info.errors & ~ignored) != 0) return std::nullopt;
  out.resize(static_cast<std::size_t>(length));
  return out;
}

TEST(LongNames, PiecewiseConversionAgreesWithWholeName) {
  // Label kinds that matter across labels: right-to-left ones make every label subject to
  // the Bidi rule, which "1a" and "a\u05D0" then break.
  const std::vector<std::string> kinds = {
      "a",
      "\xC3\xA9",
      "\xD7\x90",
      "\xD8\xA7\xD9\xA1",
      "1a",
      "a1",
      "\xD7\x90"
      "1",
      "a\xD7\x90",
      "x\xE2\x80\x8Dy",
      "",
      "Ab\xC3\x89",
      "xn--9ca",
      "\xEF\xBC\xA1",  // fullwidth A
  };
  const std::vector<std::string> separators = {".", "\xE3\x80\x82", "\xEF\xBC\x8E", "\xEF\xBD\xA1"};
  std::mt19937 random(7);
  int compared = 0;
  int failures = 0;
  for (int round = 0; round < 300; ++round) {
    // Mostly left-to-right names with a rare right-to-left or rule-breaking label, so both
    // outcomes occur often.
    std::string domain = "\xC3\xA9";  // non-ASCII, so the name goes through UTS #46
    const int labels = 40 + static_cast<int>(random() % 120);
    for (int i = 0; i < labels; ++i) {
      const std::size_t pick = random() % 400;
      const std::string& label = pick < kinds.size() ? kinds[pick] : kinds[pick % 2];
      domain += separators[random() % 8 < 5 ? 0 : random() % separators.size()] + label;
    }
    const auto expected = icu_whole_name(domain);
    std::optional<std::string> got;
    if (const auto url = parse("https://" + domain + "/")) got = url->host();
    // Names that end in a number are IPv4 attempts, decided after the conversion.
    if (expected && !expected->empty() && (expected->back() >= '0' && expected->back() <= '9')) {
      continue;
    }
    ++compared;
    if (!expected) ++failures;
    EXPECT_EQ(got, expected) << domain;
  }
  EXPECT_GT(compared, 100);
  EXPECT_GT(failures, 10);
  EXPECT_LT(failures, compared - 10);
}

}  // namespace
}  // namespace weburl
