/*
 * Keeps one text secret per service and account in the desktop's Secret Service, through blocking
 * libsecret calls. Load, store and erase each check the target, open the service and search by
 * three attributes. More than one match stops them with an error, so no item is read, overwritten
 * or deleted by guess. A store updates the matching item and turns to the default collection only
 * when there is none. Failures come back as text, while a missing item is a normal result.
 */
#include "shared_signin/vault.h"

#include <libsecret/secret.h>

#include <memory>
#include <vector>

#include "text.h"

namespace kavro::signin {
namespace {

constexpr const char* kTargetName = "default";
// The fourth attribute and the label name this library as the item's writer.
constexpr const char* kClientName = "kavro-shared-signin";
constexpr const char* kClientVersion = "0.1.0";

// Copies the message, so it stays usable after the caller's GError is freed. The fallback covers
// calls that fail without setting an error.
std::string error_text(const GError* error, const char* fallback) {
  return error != nullptr && error->message != nullptr ? error->message : fallback;
}

// Owns the list a search returns and one reference on each item. Pass it by reference, since a
// copy would free the same list twice. An empty GList is a null pointer with length 0, so first()
// may be called only after size() has shown an item.
struct ItemList {
  GList* items = nullptr;
  ~ItemList() { g_list_free_full(items, g_object_unref); }
  std::size_t size() const { return g_list_length(items); }
  SecretItem* first() const { return SECRET_ITEM(items->data); }
};

using HashTablePtr = std::unique_ptr<GHashTable, decltype(&g_hash_table_unref)>;

// Attributes borrow the entry's strings; the table must not outlive the entry.
HashTablePtr identity_attributes(const VaultEntry& entry) {
  // Made without destroy functions, so the table frees neither keys nor values. That is what lets
  // literals and the entry's own buffers go in through const_cast.
  HashTablePtr attrs(g_hash_table_new(g_str_hash, g_str_equal), &g_hash_table_unref);
  g_hash_table_insert(attrs.get(), const_cast<char*>("service"),
                      const_cast<char*>(entry.service().c_str()));
  g_hash_table_insert(attrs.get(), const_cast<char*>("username"),
                      const_cast<char*>(entry.username().c_str()));
  g_hash_table_insert(attrs.get(), const_cast<char*>("target"),
                      const_cast<char*>(entry.target().c_str()));
  return attrs;
}

// The service, with an encrypted session. libsecret keeps one per process, made by the first
// caller (connect_vault when the shell starts) and shared by every later one.
std::expected<SecretService*, std::string> open_service() {
  g_autoptr(GError) error = nullptr;
  SecretService* service =
      secret_service_get_sync(static_cast<SecretServiceFlags>(SECRET_SERVICE_OPEN_SESSION |
                                                              SECRET_SERVICE_LOAD_COLLECTIONS),
                              nullptr, &error);
  if (service == nullptr) return std::unexpected(error_text(error, "secret service unavailable"));
  // The caller gets a reference of its own and has to drop it: connect_vault does so by hand, the
  // other callers through g_autoptr.
  return service;
}

// Every item with the three identifying attributes, over all collections. No schema is
// matched, so an item written by another client with only these attributes is found.
std::expected<void, std::string> search(SecretService* service, const VaultEntry& entry,
                                        bool load_secrets, ItemList& out) {
  auto attrs = identity_attributes(entry);
  // Without SECRET_SEARCH_ALL libsecret returns just the first match, and find_one could not
  // notice duplicates. The unlock flag may bring up a prompt for the user.
  int flags = SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK;
  if (load_secrets) flags |= SECRET_SEARCH_LOAD_SECRETS;
  g_autoptr(GError) error = nullptr;
  out.items = secret_service_search_sync(service, nullptr, attrs.get(),
                                         static_cast<SecretSearchFlags>(flags), nullptr, &error);
  // The error decides, not the list: a null list is also how a search without matches looks.
  if (error != nullptr) return std::unexpected(error_text(error, "secret service search failed"));
  return {};
}

const char* kAmbiguous = "more than one secret service item matches the shared sign-in entry";

// The one item that matches the entry, or nullptr when none does; more than one is an error.
// The item belongs to `found`.
std::expected<SecretItem*, std::string> find_one(SecretService* service, const VaultEntry& entry,
                                                 bool load_secrets, ItemList& found) {
  if (auto ok = search(service, entry, load_secrets, found); !ok)
    return std::unexpected(ok.error());
  if (found.size() > 1) return std::unexpected(kAmbiguous);
  return found.size() == 1 ? found.first() : nullptr;
}

// The secret text: nullopt when no item matches.
std::expected<std::optional<std::string>, std::string> read_secret_text(const VaultEntry& entry) {
  auto service = open_service();
  if (!service) return std::unexpected(service.error());
  g_autoptr(SecretService) owned = *service;
  ItemList found;
  auto one = find_one(owned, entry, true, found);
  if (!one) return std::unexpected(one.error());
  if (*one == nullptr) return std::optional<std::string>();
  SecretItem* item = *one;
  g_autoptr(SecretValue) value = secret_item_get_secret(item);
  // The search asked for secrets, but an item can still come back without one. Loading it
  // explicitly separates a reported failure from an item that simply stays locked.
  if (value == nullptr) {
    g_autoptr(GError) error = nullptr;
    if (!secret_item_load_secret_sync(item, nullptr, &error))
      return std::unexpected(error_text(error, "secret could not be loaded"));
    value = secret_item_get_secret(item);
    if (value == nullptr) return std::unexpected("the secret service item is locked");
  }
  gsize length = 0;
  const gchar* bytes = secret_value_get(value, &length);
  // The explicit length keeps NUL bytes inside the secret, and a null pointer becomes an empty
  // string.
  std::string text(bytes != nullptr ? bytes : "", bytes != nullptr ? length : 0);
  if (!detail::is_utf8(text)) return std::unexpected("the stored secret is not UTF-8 text");
  return std::optional<std::string>(std::move(text));
}

// The collection named by the alias "default", created when missing and unlocked when locked.
std::expected<SecretCollection*, std::string> default_collection(SecretService* service) {
  g_autoptr(GError) error = nullptr;
  SecretCollection* collection = secret_collection_for_alias_sync(
      service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &error);
  if (error != nullptr) return std::unexpected(error_text(error, "no default collection"));
  // Null without an error means that the alias names no collection yet. Only then is one created;
  // a failed lookup has already returned above.
  if (collection == nullptr) {
    collection = secret_collection_create_sync(service, "Default", SECRET_COLLECTION_DEFAULT,
                                               SECRET_COLLECTION_CREATE_NONE, nullptr, &error);
    if (collection == nullptr)
      return std::unexpected(error_text(error, "default collection could not be created"));
  }
  if (secret_collection_get_locked(collection)) {
    // A one-node list on the stack, so it needs no freeing. The list that comes back in `unlocked`
    // is separate and owns its references.
    GList one = {collection, nullptr, nullptr};
    GList* unlocked = nullptr;
    secret_service_unlock_sync(service, &one, nullptr, &unlocked, &error);
    std::size_t count = g_list_length(unlocked);
    g_list_free_full(unlocked, g_object_unref);
    // The count is checked as well, because a dismissed prompt can leave nothing unlocked without
    // setting an error.
    if (error != nullptr || count == 0) {
      // This path returns only text, so the reference must be dropped here. On success it passes
      // to the caller.
      g_object_unref(collection);
      return std::unexpected(error_text(error, "the default collection is locked"));
    }
  }
  return collection;
}

}  // namespace

// Both strings are search attributes, so changing either one would leave items that are already
// stored unfound.
VaultTarget vault_target() {
  return VaultTarget{"ir.kavro.desktop.signin", "shared"};
}

std::expected<VaultEntry, std::string> open_vault_entry(const VaultTarget& target) {
  if (target.service.empty()) return std::unexpected("the secret service entry has no service");
  if (target.account.empty()) return std::unexpected("the secret service entry has no account");
  VaultEntry entry;
  entry.service_ = target.service;
  entry.username_ = target.account;
  entry.target_ = kTargetName;
  return entry;
}

std::expected<void, std::string> connect_vault() {
  auto service = open_service();
  if (!service) return std::unexpected(service.error());
  // libsecret keeps the service for the process; this reference is not needed.
  g_object_unref(*service);
  return {};
}

std::expected<std::optional<SharedRecord>, std::string> load_shared_record(
    const VaultTarget& target) {
  auto entry = open_vault_entry(target);
  if (!entry) return std::unexpected(entry.error());
  auto text = read_secret_text(*entry);
  if (!text) return std::unexpected(text.error());
  if (!*text) return std::optional<SharedRecord>();
  auto record = parse_shared_record(**text);
  // Text that does not parse or fails validation gives the same empty result as a missing item.
  // Errors are kept for a bad target, the secret service and secrets that are not UTF-8.
  if (!record || !is_valid_stored_record(*record)) return std::optional<SharedRecord>();
  return record;
}

std::expected<void, std::string> vault_store(const VaultTarget& target, std::string_view text) {
  auto entry = open_vault_entry(target);
  if (!entry) return std::unexpected(entry.error());
  auto service = open_service();
  if (!service) return std::unexpected(service.error());
  g_autoptr(SecretService) owned = *service;
  ItemList found;
  // Secrets are not loaded here, since a store needs only to know which item to overwrite.
  auto one = find_one(owned, *entry, false, found);
  if (!one) return std::unexpected(one.error());

  // The size is passed because a string_view need not end in a NUL byte.
  g_autoptr(SecretValue) value =
      secret_value_new(text.data(), static_cast<gssize>(text.size()), "text/plain");
  g_autoptr(GError) error = nullptr;
  // Setting the secret on the found item leaves its attributes and collection alone, so an item
  // written by another client is reused instead of gaining a twin that find_one would then reject.
  if (*one != nullptr) {
    if (!secret_item_set_secret_sync(*one, value, nullptr, &error))
      return std::unexpected(error_text(error, "the secret could not be stored"));
    return {};
  }

  auto collection = default_collection(owned);
  if (!collection) return std::unexpected(collection.error());
  g_autoptr(SecretCollection) owned_collection = *collection;
  auto attrs = identity_attributes(*entry);
  // Added only on creation and not part of the search, so items without it still match.
  g_hash_table_insert(attrs.get(), const_cast<char*>("application"),
                      const_cast<char*>(kClientName));
  std::string label = entry->username() + "@" + entry->service() + ":" + entry->target() + " (" +
                      kClientName + " " + kClientVersion + ")";
  // With REPLACE, an item with the same attributes that appeared in this collection after the
  // search is overwritten, not duplicated.
  g_autoptr(SecretItem) item =
      secret_item_create_sync(owned_collection, nullptr, attrs.get(), label.c_str(), value,
                              SECRET_ITEM_CREATE_REPLACE, nullptr, &error);
  if (item == nullptr) return std::unexpected(error_text(error, "the secret could not be stored"));
  return {};
}

std::expected<void, std::string> vault_erase(const VaultTarget& target) {
  auto entry = open_vault_entry(target);
  if (!entry) return std::unexpected(entry.error());
  auto service = open_service();
  if (!service) return std::unexpected(service.error());
  g_autoptr(SecretService) owned = *service;
  ItemList found;
  auto one = find_one(owned, *entry, false, found);
  if (!one) return std::unexpected(one.error());
  // Nothing to delete counts as success, so erasing twice is fine.
  if (*one == nullptr) return {};
  g_autoptr(GError) error = nullptr;
  if (!secret_item_delete_sync(*one, nullptr, &error))
    return std::unexpected(error_text(error, "the secret could not be deleted"));
  return {};
}

}  // namespace kavro::signin
