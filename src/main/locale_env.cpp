#include "main/locale_env.h"

#include <cstdlib>

namespace kavro {
namespace {

std::optional<std::string> read_variable(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

}  // namespace

LocaleEnv read_locale_env() {
  return LocaleEnv{read_variable("LANGUAGE"), read_variable("LC_ALL"), read_variable("LC_MESSAGES"),
                   read_variable("LANG")};
}

}  // namespace kavro
