#include <gtest/gtest.h>

#include "weburl/origin_pattern.h"

namespace weburl {
namespace {

TEST(OriginPattern, Smoke) {
  auto p = OriginPattern::compile("https://*.kavro.test");
  ASSERT_TRUE(p);
  EXPECT_TRUE(p->matches(*parse("https://a.b.kavro.test/x")));
}

}  // namespace
}  // namespace weburl
