#include "shared_signin/url.h"

#include <gtest/gtest.h>

#include <string>

#include "shared_signin/origin.h"

namespace kavro::signin {
namespace {

TEST(PercentEncodeUnreserved, KeepsOnlyUnreservedBytes) {
  EXPECT_EQ(percent_encode_unreserved("a-b_c.d~e"), "a-b_c.d~e");
  EXPECT_EQ(percent_encode_unreserved("AZaz09"), "AZaz09");
  EXPECT_EQ(percent_encode_unreserved("/"), "%2F");
  EXPECT_EQ(percent_encode_unreserved(" "), "%20");
  EXPECT_EQ(percent_encode_unreserved("/app/internet?standalone=1&sv=1.0.0.13"),
            "%2Fapp%2Finternet%3Fstandalone%3D1%26sv%3D1.0.0.13");
  EXPECT_EQ(percent_encode_unreserved("\xc3\xa9"), "%C3%A9");
  EXPECT_EQ(percent_encode_unreserved(std::string("\0\xff", 2)), "%00%FF");
  EXPECT_EQ(percent_encode_unreserved(""), "");
}

struct PathCase {
  const char* name;
  std::string address;
  std::string path;
};

class SameOriginPath : public testing::TestWithParam<PathCase> {};

TEST_P(SameOriginPath, KeepsPathQueryAndFragment) {
  EXPECT_EQ(same_origin_path(GetParam().address), GetParam().path);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SameOriginPath,
    testing::Values(
        PathCase{"full_address", "https://panel.kavro.test/app/internet?standalone=1&sv=1.0.0.13",
                 "/app/internet?standalone=1&sv=1.0.0.13"},
        PathCase{"double_slash_path", "https://h//x?y", "/x?y"},
        PathCase{"query_after_host", "https://h?q", "/?q"},
        PathCase{"fragment_after_host", "https://h#f", "/#f"},
        PathCase{"host_only", "https://h", "/"}, PathCase{"bare_word", "word", "/"},
        PathCase{"empty", "", "/"}, PathCase{"scheme_less_host", "//host/p", "/host/p"},
        PathCase{"triple_slash", "///a", "/a"}, PathCase{"blanks_around", "  /a \t\n", "/a"},
        PathCase{"unicode_space_around", "\xe2\x80\x83/a\xe3\x80\x80", "/a"},
        PathCase{"embedded_address", "/p?u=https://evil.example/x", "/x"},
        PathCase{"many_slashes_only", "https://h////", "/"},
        // What a browser would read as the start of another host.
        PathCase{"backslash_after_slash", "https://h/\\evil.example/x", "/evil.example/x"},
        PathCase{"backslashes_in_query_kept", "https://h?q\\\\", "/?q\\\\"},
        PathCase{"tab_between_slashes", "https://h/\t/evil.example/x", "/evil.example/x"},
        PathCase{"line_break_between_slashes", "https://h/\r\n/evil.example", "/evil.example"},
        PathCase{"mixed_run", "https://h/\\/\\\t/evil.example", "/evil.example"},
        PathCase{"backslash_later_kept", "https://h/a\\b", "/a\\b"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SessionHandoffUrl, EncodesTicketAndPath) {
  EXPECT_EQ(session_handoff_url("t+k/1", "/app/internet?standalone=1&sv=1.0.0.13"),
            std::string(signin_api_origin()) +
                "/api/sso/session?ticket=t%2Bk%2F1&next="
                "%2Fapp%2Finternet%3Fstandalone%3D1%26sv%3D1.0.0.13");
}

}  // namespace
}  // namespace kavro::signin
