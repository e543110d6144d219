// What one sign-in operation works with, opened afresh for it and dropped when it ends, and
// the error every sign-in job and sign-out everywhere report.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "shared_signin/net.h"
#include "shared_signin/vault.h"

namespace kavro::signin {

class SigninError {
 public:
  enum class Kind { busy, refused, no_vault, text };

  static SigninError busy() { return SigninError(Kind::busy, {}); }
  static SigninError refused() { return SigninError(Kind::refused, {}); }
  static SigninError no_vault() { return SigninError(Kind::no_vault, {}); }
  // One of the jobs' own words: "bad-token", "bad-ticket", "unavailable", "bad-reply".
  static SigninError text(std::string word) { return SigninError(Kind::text, std::move(word)); }

  Kind kind() const { return kind_; }
  // "busy", "refused", "no-vault", or the text itself.
  std::string_view word() const;

  bool operator==(const SigninError&) const = default;

 private:
  SigninError(Kind kind, std::string text) : kind_(kind), text_(std::move(text)) {}
  Kind kind_;
  std::string text_;
};

struct SigninContext {
  std::string dir;
  VaultTarget vault;
  SigninHttpClient http;
  std::chrono::milliseconds lock_wait;
};

// The directory from signin_dir, vault_target, a new client and SIGNIN_LOCK_WAIT.
SigninContext open_signin_context();
// The same with a directory the caller computed earlier (a job gets it from its command).
SigninContext open_signin_context(std::string dir);

}  // namespace kavro::signin
