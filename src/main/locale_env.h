// The locale variables of the environment, as raw bytes, for the title and language rules.
#pragma once

#include <optional>
#include <string>

namespace kavro {

struct LocaleEnv {
  std::optional<std::string> language;     // LANGUAGE
  std::optional<std::string> lc_all;       // LC_ALL
  std::optional<std::string> lc_messages;  // LC_MESSAGES
  std::optional<std::string> lang;         // LANG
};

// Reads the four variables now; an unset variable is nullopt. Values are not checked here.
LocaleEnv read_locale_env();

}  // namespace kavro
