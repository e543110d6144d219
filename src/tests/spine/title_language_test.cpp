#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "main/boot_language.h"
#include "main/display_title.h"
#include "signin/shared_signin_enabled.h"

namespace kavro {
namespace {

using Var = std::optional<std::string>;
const Var unset = std::nullopt;
const std::string kNotUtf8 = "fa_IR\xff";

struct TitleCase {
  const char* what;
  LocaleEnv env;  // LANGUAGE, LC_ALL, LC_MESSAGES, LANG
  bool persian;
};

TEST(DisplayTitle, FollowsLocaleAndFirstUsableLanguagePiece) {
  const TitleCase cases[] = {
      {"LANG fa only", {unset, unset, unset, "fa_IR.UTF-8"}, true},
      {"LANGUAGE fa:en over English LANG", {"fa:en", unset, unset, "en_US.UTF-8"}, true},
      {"only the first LANGUAGE piece counts", {"en_US:fa", unset, unset, "fa_IR.UTF-8"}, false},
      {"empty first piece passed over", {":fa", unset, unset, "en_US.UTF-8"}, true},
      {"blank pieces passed over", {" : \t:fa:", unset, unset, "en_US.UTF-8"}, true},
      {"all pieces blank: the locale is the tag", {": :", unset, unset, "fa_IR"}, true},
      {"LANGUAGE without any locale", {"fa", unset, unset, unset}, false},
      {"C.UTF-8 locale", {"fa", unset, unset, "C.UTF-8"}, false},
      {"C locale", {"fa", unset, unset, "C"}, false},
      {"POSIX locale", {"fa", unset, unset, "POSIX"}, false},
      {"lower-case c is no C locale", {"fa", unset, unset, "c"}, true},
      {"LC_ALL C wins over LANG", {unset, "C", unset, "fa_IR.UTF-8"}, false},
      {"blank LC_ALL passed over", {unset, " \t ", unset, "fa_IR.UTF-8"}, true},
      {"empty LC_ALL passed over", {unset, "", unset, "fa_IR.UTF-8"}, true},
      {"LC_MESSAGES before LANG", {unset, unset, "en_GB", "fa_IR"}, false},
      {"LC_ALL before LC_MESSAGES", {unset, "fa_IR", "en_GB", unset}, true},
      {"locale trimmed", {unset, unset, unset, " fa_IR "}, true},
      {"locale trimmed of no-break space", {unset, unset, unset, "\u00a0fa_IR\u3000"}, true},
      {"invalid UTF-8 LC_ALL counts as absent", {unset, kNotUtf8, unset, "en_US"}, false},
      {"invalid UTF-8 LC_ALL, Persian LANG", {unset, kNotUtf8, unset, "fa_IR"}, true},
      {"invalid UTF-8 LANGUAGE ignored", {kNotUtf8, unset, unset, "en_US"}, false},
      {"nothing set", {unset, unset, unset, unset}, false},
      {"blank LANGUAGE: locale decides", {"  ", unset, unset, "fa"}, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(display_title_for(c.env), c.persian ? kPersianTitle : kEnglishTitle) << c.what;
  }
}

TEST(DisplayTitle, TitlesAreTheExactTexts) {
  EXPECT_EQ(kEnglishTitle.size(), 23u);
  EXPECT_EQ(kPersianTitle.size(), 26u);
  EXPECT_EQ(kPersianTitle,
            "\xd8\xaa\xd8\xa7\xd8\xb1\xd9\x86\xd9\x85\xd8\xa7 \xd9\x88 "
            "\xd9\xbe\xdb\x8c\xd9\x88\xd9\x86\xd8\xaf");
}

TEST(IsPersianLanguage, AcceptsOnlyTheFiveCodes) {
  for (const char* tag : {"fa", "FA", "Fa_IR", "fa-Arab", "fa@latin", "fas", "pes_IR", "prs_AF",
                          "per", " fa_IR ", "fa.UTF-8"}) {
    EXPECT_TRUE(is_persian_language(tag)) << tag;
  }
  for (const char* tag : {"far", "f", "faIR", "farsi", "", "  ", "en", "_fa", "ar", "fa:en"}) {
    EXPECT_FALSE(is_persian_language(tag)) << tag;
  }
}

struct BootCase {
  const char* what;
  LocaleEnv env;
  const char* expected;
};

TEST(BootLanguage, FirstVariableGivingTwoBytes) {
  const BootCase cases[] = {
      {"LC_ALL C passed over", {unset, "C", unset, "fa_IR.UTF-8"}, "fa"},
      {"LC_MESSAGES", {unset, unset, "en_US.UTF-8", unset}, "en"},
      {"modifier", {unset, unset, unset, "sr@latin"}, "sr"},
      {"script and region", {unset, unset, unset, "zh-Hant-TW"}, "zh"},
      {"upper case", {unset, unset, unset, "DE"}, "de"},
      {"three letters", {unset, unset, unset, "ckb_IQ"}, ""},
      {"leading space counts", {unset, unset, unset, " fa"}, ""},
      {"invalid UTF-8 skipped", {unset, kNotUtf8, unset, "en_GB"}, "en"},
      {"POSIX and empty passed over", {unset, "POSIX", "", "pt_BR"}, "pt"},
      {"LANGUAGE is not read", {"fa", unset, unset, unset}, ""},
      {"full lower-case mapping", {unset, unset, unset, "\u00c9"}, "\u00e9"},
      // U+0130 lower-cases to i and a combining dot: three bytes, so it is no code.
      {"mapping that grows", {unset, "\u0130_TR", unset, "de"}, "de"},
      {"nothing set", {unset, unset, unset, unset}, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(boot_language_for(c.env), c.expected) << c.what;
  }
}

TEST(SharedSigninEnabled, OffOnlyForZero) {
  EXPECT_TRUE(shared_signin_enabled_for(std::nullopt));
  for (const char* off : {"0", " 0", "0\n", "\t0\u00a0", "\u30000\u2028"}) {
    EXPECT_FALSE(shared_signin_enabled_for(off)) << off;
  }
  for (const char* on : {"", "00", "false", "no", "off", "1", "0 0", "O"}) {
    EXPECT_TRUE(shared_signin_enabled_for(on)) << on;
  }
  EXPECT_TRUE(shared_signin_enabled_for(std::string_view("0\xff")));
}

}  // namespace
}  // namespace kavro
