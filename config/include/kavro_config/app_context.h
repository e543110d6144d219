// The shell's application description, resolved from the configuration files compiled
// into the program: identity, settings, the embedded placeholder page, the default window
// icon, the global page API and the command access table.
#pragma once

#include <expected>
#include <string>

#include "appframe/description.h"

namespace kavro::config {

// Builds the complete description. Meant to run once, at start-up, on the context thread
// (the record is large). Every value is a constant of the build, so the error never happens
// in a correct build; when it does, the text says what failed and the caller must treat it
// as fatal: no part of a failed build is usable.
std::expected<appframe::AppContext, std::string> build_app_context();

// The embedded pages alone: "/index.html", brotli-compressed.
appframe::AssetTable embedded_assets();

}  // namespace kavro::config
