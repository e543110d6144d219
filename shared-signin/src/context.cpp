/*
 * Gives each error kind its fixed word and assembles what one sign-in operation owns, with a new
 * HTTP client each time.
 */
#include "shared_signin/context.h"

#include "shared_signin/device_lock.h"
#include "shared_signin/signin_dir.h"

namespace kavro::signin {

// For text the view points into this error's own string, so it must not outlive the error.
std::string_view SigninError::word() const {
  switch (kind_) {
    case Kind::busy:
      return "busy";
    case Kind::refused:
      return "refused";
    case Kind::no_vault:
      return "no-vault";
    case Kind::text:
      return text_;
  }
  return text_;
}

SigninContext open_signin_context() {
  return open_signin_context(signin_dir());
}

SigninContext open_signin_context(std::string dir) {
  VaultTarget vault = vault_target();
  SigninHttpClient http = signin_http_client();
  return SigninContext{std::move(dir), std::move(vault), std::move(http), SIGNIN_LOCK_WAIT};
}

}  // namespace kavro::signin
