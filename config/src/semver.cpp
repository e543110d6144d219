#include "semver.h"

#include <charconv>
#include <cstdint>

namespace kavro::config {
namespace {

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

bool is_identifier_char(char c) {
  return is_digit(c) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-';
}

bool all_digits(std::string_view s) {
  for (char c : s)
    if (!is_digit(c)) return false;
  return true;
}

std::expected<std::uint64_t, std::string> parse_number(std::string_view part) {
  if (part.empty() || !all_digits(part)) return std::unexpected("a version number is not a number");
  if (part.size() > 1 && part.front() == '0')
    return std::unexpected("a version number has a leading zero");
  std::uint64_t value = 0;
  const auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), value);
  if (ec != std::errc() || end != part.data() + part.size())
    return std::unexpected("a version number is too large");
  return value;
}

// Checks a dot-separated identifier list; numeric identifiers may not have leading zeros
// when `numeric_rule` is set (pre-release, not build metadata).
bool valid_identifiers(std::string_view list, bool numeric_rule) {
  while (true) {
    const auto dot = list.find('.');
    const std::string_view id = list.substr(0, dot);
    if (id.empty()) return false;
    for (char c : id)
      if (!is_identifier_char(c)) return false;
    if (numeric_rule && id.size() > 1 && id.front() == '0' && all_digits(id)) return false;
    if (dot == std::string_view::npos) return true;
    list.remove_prefix(dot + 1);
  }
}

}  // namespace

std::expected<appframe::SemVer, std::string> parse_semver(std::string_view text) {
  appframe::SemVer version;
  std::string_view core = text;
  if (const auto plus = core.find('+'); plus != std::string_view::npos) {
    const std::string_view build = core.substr(plus + 1);
    if (!valid_identifiers(build, false)) return std::unexpected("bad build metadata");
    version.build_metadata = std::string(build);
    core = core.substr(0, plus);
  }
  if (const auto dash = core.find('-'); dash != std::string_view::npos) {
    const std::string_view pre = core.substr(dash + 1);
    if (!valid_identifiers(pre, true)) return std::unexpected("bad pre-release");
    version.pre_release = std::string(pre);
    core = core.substr(0, dash);
  }
  std::uint64_t* fields[] = {&version.major, &version.minor, &version.patch};
  for (int i = 0; i < 3; ++i) {
    const auto dot = core.find('.');
    if ((i < 2) == (dot == std::string_view::npos))
      return std::unexpected("not three dot-separated numbers");
    auto number = parse_number(core.substr(0, dot));
    if (!number) return std::unexpected(number.error());
    *fields[i] = *number;
    core = i < 2 ? core.substr(dot + 1) : std::string_view();
  }
  return version;
}

}  // namespace kavro::config
