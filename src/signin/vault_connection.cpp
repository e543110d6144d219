#include "signin/vault_connection.h"

#include <pthread.h>

#include <system_error>
#include <thread>

#include "shared_signin/vault.h"

namespace kavro {

std::shared_ptr<const VaultConnection> VaultConnection::open_in_background() {
  auto connection = std::make_shared<VaultConnection>();
  try {
    // Detached: nobody must wait for it beyond the bound of wait(); it owns its share of the
    // state and ends when the connection attempt ends.
    std::thread([connection] {
      pthread_setname_np(pthread_self(), "kavro-vault");
      // The outcome is the store's to report: a failed attempt leaves the connection to the
      // first operation, which fails or succeeds on its own.
      (void)signin::connect_vault();
      std::lock_guard lock(connection->mutex_);
      connection->done_ = true;
      connection->ended_.notify_all();
    }).detach();
  } catch (const std::system_error&) {
    return nullptr;
  }
  return connection;
}

bool VaultConnection::wait(std::chrono::milliseconds bound) const {
  std::unique_lock lock(mutex_);
  return ended_.wait_for(lock, bound, [this] { return done_; });
}

}  // namespace kavro
