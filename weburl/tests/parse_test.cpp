#include <gtest/gtest.h>

#include "weburl/url.h"

namespace weburl {
namespace {

TEST(Parse, Smoke) {
  auto u = parse("https://Panel.Kavro.TEST:443/app/internet?standalone=1#x");
  ASSERT_TRUE(u);
  EXPECT_EQ(u->href(), "https://panel.kavro.test/app/internet?standalone=1#x");
}

}  // namespace
}  // namespace weburl
