#include "signin/shared_signin_enabled.h"

#include <cstdlib>

#include "main/unicode_text.h"

namespace kavro {

bool shared_signin_enabled_for(std::optional<std::string_view> value) {
  if (!value || !is_valid_utf8(*value)) return true;
  return trim_white_space(*value) != "0";
}

bool shared_signin_enabled() {
  const char* value = std::getenv("KAVRO_SHARED_SIGNIN");
  if (value == nullptr) return shared_signin_enabled_for(std::nullopt);
  return shared_signin_enabled_for(std::string_view(value));
}

}  // namespace kavro
