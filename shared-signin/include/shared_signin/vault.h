// The shared record's item in the desktop Secret Service. The item is found by its service,
// username and target attributes over all collections; those three attributes and the
// record's text form are what every shell sharing the record agrees on.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "shared_signin/record.h"

namespace kavro::signin {

struct VaultTarget {
  std::string service;
  std::string account;
};

// service "ir.kavro.desktop.signin", account "shared".
VaultTarget vault_target();

// The identity of the item, which need not exist yet. Making one talks to no service.
class VaultEntry {
 public:
  const std::string& service() const { return service_; }
  const std::string& username() const { return username_; }
  const std::string& target() const { return target_; }

 private:
  friend std::expected<VaultEntry, std::string> open_vault_entry(const VaultTarget& target);
  std::string service_;
  std::string username_;
  std::string target_;
};

// Fails only when the target names no service or no account.
std::expected<VaultEntry, std::string> open_vault_entry(const VaultTarget& target);

// Opens this process's connection to the Secret Service (bus, service, encrypted session,
// collections), which the operations below then use instead of opening it themselves.
// Touches no item and needs no lock; blocks on D-Bus; any thread may call it.
std::expected<void, std::string> connect_vault();

// The stored record when one is stored and valid; nullopt when none is stored or the stored
// text is not a valid record (the item is then left alone); the store's error text when the
// store cannot be read, more than one item matches, or the secret is not UTF-8.
std::expected<std::optional<SharedRecord>, std::string> load_shared_record(
    const VaultTarget& target);

// Replaces the matching item's secret with `text`, or creates the item in the default
// collection. Blocks on D-Bus; the caller holds the device lock.
std::expected<void, std::string> vault_store(const VaultTarget& target, std::string_view text);

// Deletes the matching item; no item is success. The caller holds the device lock.
std::expected<void, std::string> vault_erase(const VaultTarget& target);

}  // namespace kavro::signin
