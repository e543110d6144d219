// The main window's title, chosen from the desktop's language settings.
#pragma once

#include <string>
#include <string_view>

#include "main/locale_env.h"

namespace kavro {

inline constexpr std::string_view kEnglishTitle = "Internet & Connectivity";
inline constexpr std::string_view kPersianTitle =
    "\u062a\u0627\u0631\u0646\u0645\u0627 \u0648 \u067e\u06cc\u0648\u0646\u062f";

// The Persian title when the preferred language is Persian, else the English one. Reads
// LANGUAGE, LC_ALL, LC_MESSAGES and LANG at each call; cannot fail.
std::string display_title();
// The same rule on given values: a variable that is nullopt or not valid UTF-8 is absent.
std::string display_title_for(const LocaleEnv& env);

// Whether one language tag ("fa", "fa_IR.UTF-8", "pes-Arab", ...) names Persian.
bool is_persian_language(std::string_view tag);

}  // namespace kavro
