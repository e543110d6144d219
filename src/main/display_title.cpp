#include "main/display_title.h"

#include <array>
#include <optional>

#include "main/unicode_text.h"

namespace kavro {
namespace {

// A variable that is set to well-formed text, trimmed; nullopt when it trims to nothing.
std::optional<std::string_view> usable(const std::optional<std::string>& value) {
  if (!value || !is_valid_utf8(*value)) return std::nullopt;
  const std::string_view trimmed = trim_white_space(*value);
  if (trimmed.empty()) return std::nullopt;
  return trimmed;
}

// The first non-blank piece of a ":"-separated list, trimmed.
std::optional<std::string_view> first_listed_tag(std::string_view list) {
  while (true) {
    const std::size_t colon = list.find(':');
    const std::string_view piece = trim_white_space(list.substr(0, colon));
    if (!piece.empty()) return piece;
    if (colon == std::string_view::npos) return std::nullopt;
    list.remove_prefix(colon + 1);
  }
}

}  // namespace

bool is_persian_language(std::string_view tag) {
  std::string_view code = trim_white_space(tag);
  if (code.empty()) return false;
  code = code.substr(0, code.find_first_of("-.@_"));
  std::string lower(code);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  static constexpr std::array<std::string_view, 5> kPersianCodes = {"fa", "fas", "per", "pes",
                                                                    "prs"};
  for (std::string_view persian : kPersianCodes) {
    if (lower == persian) return true;
  }
  return false;
}

std::string display_title_for(const LocaleEnv& env) {
  std::optional<std::string_view> locale = usable(env.lc_all);
  if (!locale) locale = usable(env.lc_messages);
  if (!locale) locale = usable(env.lang);
  if (!locale) return std::string(kEnglishTitle);
  if (*locale == "C" || *locale == "POSIX" || locale->starts_with("C.")) {
    return std::string(kEnglishTitle);
  }

  std::string_view tag = *locale;
  if (const auto language = usable(env.language)) {
    if (const auto listed = first_listed_tag(*language)) tag = *listed;
  }
  return std::string(is_persian_language(tag) ? kPersianTitle : kEnglishTitle);
}

std::string display_title() {
  return display_title_for(read_locale_env());
}

}  // namespace kavro
