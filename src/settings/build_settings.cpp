#include "build_settings.h"

namespace kavro::settings {

extern const std::string_view kPageScript;

std::string_view web_origin() { return KAVRO_SETTING_WEB_ORIGIN; }
std::string_view second_origin() { return KAVRO_SETTING_SECOND_ORIGIN; }
std::string_view maker_domain() { return KAVRO_SETTING_MAKER_DOMAIN; }
std::string_view page_script() { return kPageScript; }

}  // namespace kavro::settings

// The sign-in library talks to the same web origin.
namespace kavro::signin {
std::string_view signin_api_origin() { return KAVRO_SETTING_WEB_ORIGIN; }
}  // namespace kavro::signin
