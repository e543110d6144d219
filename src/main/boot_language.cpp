#include "main/boot_language.h"

#include <initializer_list>
#include <string_view>

#include "main/unicode_text.h"

namespace kavro {

std::string boot_language_for(const LocaleEnv& env) {
  for (const auto* value : {&env.lc_all, &env.lc_messages, &env.lang}) {
    if (!*value || !is_valid_utf8(**value)) continue;
    const std::string_view text = **value;
    std::string code = to_lower_full(text.substr(0, text.find_first_of("_.-@")));
    if (code.size() == 2) return code;
  }
  return {};
}

std::string boot_language() {
  return boot_language_for(read_locale_env());
}

}  // namespace kavro
