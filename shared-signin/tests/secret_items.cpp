/*
 * Wraps blocking libsecret calls in plain C++ types and reports a failed lookup or creation as
 * std::runtime_error. Listing and deleting both go through search_shared, which matches on the
 * attributes from identity, while creating writes whatever attributes the caller passes to the
 * default collection. Service references are taken per call and dropped again before it ends, so
 * no handle is kept between calls.
 */
#include "secret_items.h"

#include <libsecret/secret.h>

#include <stdexcept>

namespace kavro::signin::testing_support {
namespace {

// The caller owns the returned reference and must unref it. Opening the session here prepares for
// the transfer of secrets that search_shared asks for.
SecretService* service() {
  GError* error = nullptr;
  SecretService* s =
      secret_service_get_sync(static_cast<SecretServiceFlags>(SECRET_SERVICE_OPEN_SESSION |
                                                              SECRET_SERVICE_LOAD_COLLECTIONS),
                              nullptr, &error);
  if (s == nullptr) {
    // The text has to be copied before g_clear_error frees the error that holds it.
    std::string message = error ? error->message : "no service";
    g_clear_error(&error);
    throw std::runtime_error("secret service: " + message);
  }
  return s;
}

// The table is created without free functions and holds borrowed pointers, which works because
// they are string literals. The caller unrefs the table.
GHashTable* identity() {
  GHashTable* attrs = g_hash_table_new(g_str_hash, g_str_equal);
  g_hash_table_insert(attrs, (gpointer) "service", (gpointer) "ir.kavro.desktop.signin");
  g_hash_table_insert(attrs, (gpointer) "username", (gpointer) "shared");
  g_hash_table_insert(attrs, (gpointer) "target", (gpointer) "default");
  return attrs;
}

GList* search_shared() {
  SecretService* s = service();
  GHashTable* attrs = identity();
  GError* error = nullptr;
  // Without SECRET_SEARCH_ALL libsecret would return a single match, and tests that plant two
  // items could not count them. With no schema given, items match on the attributes alone, and one
  // that carries an additional attribute still matches.
  GList* items = secret_service_search_sync(
      s, nullptr, attrs,
      static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK |
                                     SECRET_SEARCH_LOAD_SECRETS),
      nullptr, &error);
  g_hash_table_unref(attrs);
  g_object_unref(s);
  // The error decides, not the list: a null GList is simply an empty one and means that nothing
  // matched.
  if (error != nullptr) {
    std::string message = error->message;
    g_clear_error(&error);
    throw std::runtime_error("search: " + message);
  }
  return items;
}

}  // namespace

std::vector<RawItem> shared_items() {
  std::vector<RawItem> out;
  GList* items = search_shared();
  for (GList* l = items; l != nullptr; l = l->next) {
    SecretItem* item = SECRET_ITEM(l->data);
    RawItem raw;
    GHashTable* attrs = secret_item_get_attributes(item);
    GHashTableIter it;
    gpointer k, v;
    g_hash_table_iter_init(&it, attrs);
    while (g_hash_table_iter_next(&it, &k, &v))
      raw.attributes[static_cast<char*>(k)] = static_cast<char*>(v);
    g_hash_table_unref(attrs);
    gchar* label = secret_item_get_label(item);
    raw.label = label ? label : "";
    g_free(label);
    // An item without a loaded secret leaves both secret and content_type empty.
    if (SecretValue* value = secret_item_get_secret(item)) {
      gsize len = 0;
      const gchar* bytes = secret_value_get(value, &len);
      // The explicit length keeps secrets that contain zero bytes whole.
      raw.secret.assign(bytes, len);
      raw.content_type = secret_value_get_content_type(value);
      secret_value_unref(value);
    }
    // The item's object path is its collection's path followed by "/" and a name.
    std::string path = g_dbus_proxy_get_object_path(G_DBUS_PROXY(item));
    // For example, "/org/freedesktop/secrets/collection/login/3" becomes
    // "/org/freedesktop/secrets/collection/login".
    raw.collection_path = path.substr(0, path.rfind('/'));
    out.push_back(std::move(raw));
  }
  g_list_free_full(items, g_object_unref);
  return out;
}

// Errors are dropped item by item, so one failed deletion does not stop the others. With no
// matches the loop does nothing, which lets tests call this on an empty store.
void delete_shared_items() {
  GList* items = search_shared();
  for (GList* l = items; l != nullptr; l = l->next) {
    GError* error = nullptr;
    secret_item_delete_sync(SECRET_ITEM(l->data), nullptr, &error);
    g_clear_error(&error);
  }
  g_list_free_full(items, g_object_unref);
}

std::string default_collection_path() {
  SecretService* s = service();
  GError* error = nullptr;
  SecretCollection* c = secret_collection_for_alias_sync(s, SECRET_COLLECTION_DEFAULT,
                                                         SECRET_COLLECTION_NONE, nullptr, &error);
  g_object_unref(s);
  // The pointer is tested rather than the error, since an alias that names no collection gives
  // null without setting one.
  if (c == nullptr) {
    g_clear_error(&error);
    throw std::runtime_error("no default collection");
  }
  std::string path = g_dbus_proxy_get_object_path(G_DBUS_PROXY(c));
  g_object_unref(c);
  return path;
}

void create_raw_item(const std::map<std::string, std::string>& attributes,
                     const std::string& secret, const std::string& content_type,
                     const std::optional<std::string>& schema_name) {
  SecretService* s = service();
  GError* error = nullptr;
  SecretCollection* c = secret_collection_for_alias_sync(s, SECRET_COLLECTION_DEFAULT,
                                                         SECRET_COLLECTION_NONE, nullptr, &error);
  g_object_unref(s);
  if (c == nullptr) throw std::runtime_error("no default collection");
  // The table borrows the c_str pointers of the caller's strings, which stay alive until the
  // blocking create call has returned.
  GHashTable* attrs = g_hash_table_new(g_str_hash, g_str_equal);
  for (const auto& [k, v] : attributes)
    g_hash_table_insert(attrs, (gpointer)k.c_str(), (gpointer)v.c_str());
  if (schema_name)
    g_hash_table_insert(attrs, (gpointer) "xdg:schema", (gpointer)schema_name->c_str());
  SecretValue* value =
      secret_value_new(secret.data(), static_cast<gssize>(secret.size()), content_type.c_str());
  // SECRET_ITEM_CREATE_NONE does not ask for replacement, so an existing item is left in place and
  // a test can set up several matches.
  SecretItem* item = secret_item_create_sync(c, nullptr, attrs, "test item", value,
                                             SECRET_ITEM_CREATE_NONE, nullptr, &error);
  secret_value_unref(value);
  g_hash_table_unref(attrs);
  g_object_unref(c);
  if (item == nullptr) {
    std::string message = error ? error->message : "create failed";
    g_clear_error(&error);
    throw std::runtime_error(message);
  }
  g_object_unref(item);
}

}  // namespace kavro::signin::testing_support
