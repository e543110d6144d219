#include "main/panel_url.h"

#include "build_settings.h"

namespace kavro {

const std::string& panel_url() {
  static const std::string url =
      std::string(settings::web_origin()) + "/app/internet?standalone=1&sv=1.0.0.13";
  return url;
}

}  // namespace kavro
