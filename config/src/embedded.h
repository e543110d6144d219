// Files compiled into the program (generated at build time from config/ and icons/).
#pragma once

#include <string_view>

namespace kavro::config::embedded {

extern const std::string_view kApplication;      // application.json
extern const std::string_view kAppManifest;      // permissions/app-acl.json
extern const std::string_view kCoreManifests;    // permissions/core.json
extern const std::string_view kPageAccessGrant;  // capabilities/page-access-grant.json
extern const std::string_view kPlaceholderPage;  // placeholder/index.html, brotli-compressed
extern const std::string_view kWindowIconRgba;   // icons/desktop-icons/32x32.png, decoded

}  // namespace kavro::config::embedded
