// The product build's own origins must resolve too: a setting that does not compile as an
// origin pattern would only show when the product shell starts.
#include <gtest/gtest.h>

#include <string>

#include "build_settings.h"
#include "kavro_config/app_context.h"

namespace {

TEST(ProductDescription, BuildsWithTheProductOrigins) {
  auto context = kavro::config::build_app_context();
  ASSERT_TRUE(context.has_value()) << context.error();
  const auto& grants = context->access.allowed.at("tts_speak");
  ASSERT_EQ(grants.size(), 4u);
  EXPECT_EQ(grants[1].origin.remote->text(), kavro::settings::web_origin());
  EXPECT_EQ(grants[2].origin.remote->text(), kavro::settings::second_origin());
  EXPECT_EQ(grants[3].origin.remote->text(),
            "https://*." + std::string(kavro::settings::maker_domain()));
}

}  // namespace
