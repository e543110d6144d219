#include "main/speech_args.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace kavro {
namespace {

TEST(SpeechRate, TableOfRates) {
  // 1.125 and 0.875 are exact in float: they show halves rounding away from zero.
  struct Case {
    float rate;
    std::int32_t r;
  } cases[] = {
      {1.0f, 0},
      {3.0f, 100},
      {2.0f, 100},
      {0.0f, -90},
      {-5.0f, -90},
      {0.1f, -90},
      {0.75f, -25},
      {0.5f, -50},
      {1.5f, 50},
      {1.125f, 13},
      {0.875f, -13},
      {1.25f, 25},
      {std::numeric_limits<float>::infinity(), 100},
      {-std::numeric_limits<float>::infinity(), -90},
      {std::numeric_limits<float>::quiet_NaN(), 0},
  };
  for (const auto& c : cases) EXPECT_EQ(speech_rate_value(c.rate), c.r) << "rate " << c.rate;
}

TEST(SpeechLang, PrefixBeforeFirstSeparator) {
  struct Case {
    const char* lang;
    const char* prefix;
  } cases[] = {
      {"fa-IR", "fa"}, {"en_US", "en"}, {"de", "de"},    {"", ""},
      {"-x", ""},      {"_x", ""},      {"EN-us", "EN"}, {"zh_Hant-TW", "zh"},
  };
  for (const auto& c : cases) EXPECT_EQ(speech_lang_prefix(c.lang), c.prefix) << c.lang;
}

TEST(SpeechArgv, OrderOfArguments) {
  using V = std::vector<std::string>;
  EXPECT_EQ(speak_argv("hello", std::nullopt, 1.0f), (V{"spd-say", "-r", "0", "--", "hello"}));
  EXPECT_EQ(speak_argv("salam", std::string("fa-IR"), 0.5f),
            (V{"spd-say", "-r", "-50", "-l", "fa", "--", "salam"}));
  // An empty language still passes -l, with an empty argument.
  EXPECT_EQ(speak_argv("x", std::string(""), 3.0f),
            (V{"spd-say", "-r", "100", "-l", "", "--", "x"}));
  // A leading dash is text after the end-of-options marker; the text is not trimmed.
  EXPECT_EQ(speak_argv("-C now ", std::nullopt, 1.0f), (V{"spd-say", "-r", "0", "--", "-C now "}));
  EXPECT_EQ(stop_speech_argv(), (V{"spd-say", "-C"}));
}

TEST(SpeechText, CutCountsCharactersNotBytes) {
  std::string letters(500, 'a');
  EXPECT_EQ(cut_to_chars(letters, kMaxSpokenChars), std::string(400, 'a'));

  std::string emoji;
  for (int i = 0; i < 400; ++i) emoji += "\xF0\x9F\x98\x80";  // U+1F600
  EXPECT_EQ(cut_to_chars(emoji, kMaxSpokenChars), emoji);
  EXPECT_EQ(cut_to_chars(emoji + "tail", kMaxSpokenChars), emoji);

  std::string persian;
  for (int i = 0; i < 401; ++i) persian += "\xD8\xB3";  // U+0633, two bytes
  EXPECT_EQ(cut_to_chars(persian, kMaxSpokenChars).size(), 800u);
  EXPECT_EQ(cut_to_chars("short", kMaxSpokenChars), "short");
}

TEST(SpeechText, BlankMeansUnicodeWhiteSpaceOnly) {
  struct Case {
    const char* text;
    bool blank;
  } cases[] = {
      {"", true},
      {" \t\r\n\v\f", true},
      {"\xC2\xA0\xE2\x80\x83\xE3\x80\x80", true},  // no-break, em and ideographic spaces
      {"\xE2\x80\xA8\xC2\x85", true},              // line separator, next line
      {"\xE2\x80\x8B", false},                     // zero-width space is no White_Space
      {"  a  ", false},
      {"\xFF", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_blank_text(c.text), c.blank) << c.text;
}

}  // namespace
}  // namespace kavro
