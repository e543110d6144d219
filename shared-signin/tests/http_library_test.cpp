// Opening the HTTP library on first use: a missing or foreign library is an error value,
// never a crash or a half-filled table.
#include "http_library.h"

#include <gtest/gtest.h>

#include <string>

namespace kavro::signin::detail {
namespace {

struct LoadCase {
  const char* soname;
  const char* error_part;  // nullptr: loads
};

class LoadHttpLibrary : public testing::TestWithParam<LoadCase> {};

TEST_P(LoadHttpLibrary, GivesTheTableOrSaysWhy) {
  const auto& c = GetParam();
  auto lib = load_http_library(c.soname);
  if (c.error_part == nullptr) {
    ASSERT_TRUE(lib) << lib.error();
    EXPECT_NE(lib->easy_setopt, nullptr);
    EXPECT_NE(lib->slist_free_all, nullptr);
  } else {
    ASSERT_FALSE(lib);
    EXPECT_NE(lib.error().find(c.error_part), std::string::npos) << lib.error();
  }
}

INSTANTIATE_TEST_SUITE_P(Sonames, LoadHttpLibrary,
                         testing::Values(LoadCase{"libcurl.so.4", nullptr},
                                         LoadCase{"libkavro-absent-http.so.0",
                                                  "could not be loaded"},
                                         LoadCase{"libc.so.6", "lacks curl_global_init"}));

TEST(HttpLibrary, TheProcessTableIsLoadedOnce) {
  auto first = http_library();
  ASSERT_TRUE(first) << first.error();
  auto second = http_library();
  ASSERT_TRUE(second);
  EXPECT_EQ(*first, *second);
}

}  // namespace
}  // namespace kavro::signin::detail
