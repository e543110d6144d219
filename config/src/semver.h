// Semantic Versioning 2.0.0 version texts.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "appframe/description.h"

namespace kavro::config {

// "MAJOR.MINOR.PATCH", then an optional "-" pre-release and an optional "+" build
// metadata, each a dot-separated list of non-empty [0-9A-Za-z-] identifiers. Numbers (and
// numeric pre-release identifiers) have no leading zero. The error says what is wrong.
std::expected<appframe::SemVer, std::string> parse_semver(std::string_view text);

}  // namespace kavro::config
