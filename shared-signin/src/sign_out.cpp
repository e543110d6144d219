/*
 * Signs the device out while holding its lock: the server is told first, as that needs the stored
 * refresh token, then the record is erased and the marker advanced. True means that a record
 * existed.
 */
#include "shared_signin/sign_out.h"

#include "shared_signin/device_lock.h"
#include "shared_signin/signin_dir.h"

namespace kavro::signin {

std::expected<bool, SigninError> sign_out_everywhere(SigninContext& context) {
  auto lock = acquire_device_lock(context.dir, context.lock_wait);
  if (!lock) return std::unexpected(SigninError::busy());

  auto loaded = load_shared_record(context.vault);
  if (!loaded) return std::unexpected(SigninError::no_vault());
  const bool had_record = loaded->has_value();
  if (had_record) logout_everywhere(context.http, (*loaded)->refresh_token);

  if (!vault_erase(context.vault)) return std::unexpected(SigninError::no_vault());
  advance_signed_out_at(context.dir);
  release_device_lock(*lock);
  return had_record;
}

}  // namespace kavro::signin
