// What start-up hands to the setup step.
#pragma once

#include <string>

namespace kavro {

struct SetupState {
  std::string title;      // the main window's title
  std::string start_url;  // the start address, as chosen at start-up (not normalized)
};

}  // namespace kavro
