#include "main/window_rules.h"

#include <gtest/gtest.h>

namespace kavro {
namespace {

TEST(WindowSizes, DefaultsAndClamps) {
  struct Case {
    const SizeRule* rule;
    std::optional<double> w, h;
    double width, height;
  } cases[] = {
      {&kResizeRule, std::nullopt, std::nullopt, 1280, 800},
      {&kResizeRule, 100, 100, 320, 240},
      {&kResizeRule, 10000, 5000, 7680, 4320},
      {&kResizeRule, 1000.5, std::nullopt, 1000.5, 800},
      {&kResizeRule, std::nullopt, 600.25, 1280, 600.25},
      {&kResizeRule, -1e300, 1e300, 320, 4320},
      {&kNewWindowRule, std::nullopt, std::nullopt, 1280, 800},
      {&kNewWindowRule, 100, 100, 480, 360},
      {&kNewWindowRule, 400, 300, 480, 360},
      {&kNewWindowRule, 9000, 9000, 7680, 4320},
  };
  for (const auto& c : cases) {
    auto s = window_size(*c.rule, c.w, c.h);
    EXPECT_EQ(s.width, c.width);
    EXPECT_EQ(s.height, c.height);
  }
}

TEST(WindowOps, ExactNamesOnly) {
  EXPECT_EQ(parse_window_op("size"), WindowOp::Size);
  EXPECT_EQ(parse_window_op("close"), WindowOp::Close);
  EXPECT_EQ(parse_window_op("front"), WindowOp::Front);
  EXPECT_EQ(parse_window_op("framed"), WindowOp::Framed);
  EXPECT_EQ(parse_window_op("frameless"), WindowOp::Frameless);
  EXPECT_EQ(parse_window_op("maximize"), WindowOp::Maximize);
  EXPECT_EQ(parse_window_op("fullscreen"), WindowOp::Fullscreen);
  for (const char* op :
       {"Size", "CLOSE", " front", "framed ", "maximizes", "maximise", "", "fullscreen\n"})
    EXPECT_EQ(parse_window_op(op), std::nullopt) << op;
  EXPECT_EQ(parse_window_op(std::string_view("size\0", 5)), std::nullopt);
}

TEST(WindowLabels, Cleaning) {
  std::string sixty(60, 'x');
  std::string shouting;
  for (int i = 0; i < 60; ++i) shouting += "a!";
  struct Case {
    std::optional<std::string> label;
    std::string cleaned;
  } cases[] = {
      {std::nullopt, "kavro-game"},
      {"", "kavro-game"},
      {"Game #1!", "Game1"},
      {"!@#$ %^&*", "kavro-game"},
      {"\xD8\xA8\xD8\xA7\xD8\xB2\xDB\x8C", "kavro-game"},  // Persian letters
      {"kavro-battle-7", "kavro-battle-7"},
      {"private_x", "private_x"},
      {"main", "main"},
      {"a/b:c.d", "abcd"},
      {sixty, std::string(48, 'x')},
      {shouting, std::string(48, 'a')},
      {"caf\xC3\xA9-1", "caf-1"},
  };
  for (const auto& c : cases) EXPECT_EQ(clean_window_label(c.label), c.cleaned);
}

TEST(WindowTitle, DefaultIsTheProductNameInPersian) {
  EXPECT_EQ(default_window_title(), "\xDA\xA9\xD8\xA7\xD9\x88\xD8\xB1\xD9\x88");
  EXPECT_EQ(default_window_title().size(), 10u);
}

TEST(FurtherWindowScript, PrefixThenPageScript) {
  EXPECT_EQ(
      further_window_script("https://panel.kavro.test/app/internet?standalone=1&sv=1.0.0.13",
                            "/* page */"),
      "window.__KV_PANEL_URL=\"https://panel.kavro.test/app/internet?standalone=1&sv=1.0.0.13\";"
      "\n/* page */");
  EXPECT_EQ(script_string_literal("a\"b\\c\n\x01\xE2\x80\xA8\xD8\xB3"),
            "\"a\\\"b\\\\c\\u000a\\u0001\\u2028\xD8\xB3\"");
}

}  // namespace
}  // namespace kavro
