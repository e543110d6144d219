// What start-up hands to the setup step.
#pragma once

#include <memory>
#include <string>

#include "signin/vault_connection.h"

namespace kavro {

struct SetupState {
  std::string title;      // the main window's title
  std::string start_url;  // the start address, as chosen at start-up (not normalized)
  // The Secret Service connection being opened since start-up while shared sign-in is on;
  // null when it is off or the connection's thread could not be started.
  std::shared_ptr<const VaultConnection> vault_connection;
};

}  // namespace kavro
