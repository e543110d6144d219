// The main window's page script: the two globals it reads, then the page script itself.
#pragma once

#include <string>
#include <string_view>

namespace kavro {

// "window.__KV_PANEL_URL=" start_url ";\n" "window.__KV_BOOT_LANG=" boot_language ";\n"
// and the page script, both values quoted as script strings.
std::string main_window_page_script(std::string_view start_url, std::string_view boot_language,
                                    std::string_view page_script);

}  // namespace kavro
