// The language code handed to the main window's page as window.__KV_BOOT_LANG.
#pragma once

#include <string>

#include "main/locale_env.h"

namespace kavro {

// Two bytes ("fa", "en", ...) or empty. Reads LC_ALL, LC_MESSAGES and LANG at each call.
std::string boot_language();
// The same rule on given values (LANGUAGE is not used): the first of LC_ALL, LC_MESSAGES,
// LANG that is valid UTF-8 and whose part before "_", ".", "-" or "@", fully lower-cased,
// is exactly two bytes long.
std::string boot_language_for(const LocaleEnv& env);

}  // namespace kavro
