#include "main/main_page_script.h"

#include "main/script_string.h"

namespace kavro {

std::string main_window_page_script(std::string_view start_url, std::string_view boot_language,
                                    std::string_view page_script) {
  std::string script = "window.__KV_PANEL_URL=";
  script += quote_script_string(start_url);
  script += ";\nwindow.__KV_BOOT_LANG=";
  script += quote_script_string(boot_language);
  script += ";\n";
  script += page_script;
  return script;
}

}  // namespace kavro
