// The sandbox's Secret Service is a real, unlocked gnome-keyring on a private bus: an item
// can be stored, found by its attributes, read back and deleted without any prompt.
#include <gtest/gtest.h>
#include <libsecret/secret.h>

#include <string>

namespace {

// The schema is a function-local static, so it is built once and the returned pointer stays valid
// until the process ends. Callers must not free it. The entry with a null name ends the attribute
// list.
const SecretSchema* test_schema() {
  static const SecretSchema schema = {"io.kavro.test.harness",
                                      SECRET_SCHEMA_NONE,
                                      {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                       {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                       {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
                                      0,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr};
  return &schema;
}

TEST(HarnessSecretService, StoreFindDelete) {
  // The process id keeps two test processes that share a keyring off each other's item, which the
  // count of one further down depends on.
  const std::string account = "harness-" + std::to_string(::getpid());
  GError* error = nullptr;

  ASSERT_TRUE(secret_password_store_sync(test_schema(), SECRET_COLLECTION_DEFAULT, "harness test",
                                         "s3cret value", nullptr, &error, "service",
                                         "io.kavro.test", "account", account.c_str(), nullptr))
      << (error ? error->message : "");

  // A null result can mean either a failure or no match, so the error is checked before the
  // pointer. The message is streamed only when that check fails, and then error is not null.
  gchar* found = secret_password_lookup_sync(test_schema(), nullptr, &error, "service",
                                             "io.kavro.test", "account", account.c_str(), nullptr);
  ASSERT_EQ(error, nullptr) << error->message;
  ASSERT_NE(found, nullptr);
  EXPECT_STREQ(found, "s3cret value");
  secret_password_free(found);

  // Storing again under the same attributes replaces the item rather than adding one.
  ASSERT_TRUE(secret_password_store_sync(test_schema(), SECRET_COLLECTION_DEFAULT, "harness test",
                                         "second value", nullptr, &error, "service",
                                         "io.kavro.test", "account", account.c_str(), nullptr));
  // SECRET_SEARCH_ALL is what gives the count its meaning: without it the search returns the first
  // match at most, and a duplicate item would go unseen.
  GList* items = secret_password_search_sync(
      test_schema(),
      static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK |
                                     SECRET_SEARCH_LOAD_SECRETS),
      nullptr, &error, "service", "io.kavro.test", "account", account.c_str(), nullptr);
  ASSERT_EQ(error, nullptr) << error->message;
  EXPECT_EQ(g_list_length(items), 1u);
  // The caller owns both the list and a reference on each item, so both are released here.
  g_list_free_full(items, g_object_unref);

  // Clearing returns false without setting an error when nothing matched, which is why the message
  // falls back to an empty string.
  ASSERT_TRUE(secret_password_clear_sync(test_schema(), nullptr, &error, "service", "io.kavro.test",
                                         "account", account.c_str(), nullptr))
      << (error ? error->message : "");
  // The earlier string was already freed, so the variable can be reused. Null with no error now
  // means the item is gone.
  found = secret_password_lookup_sync(test_schema(), nullptr, &error, "service", "io.kavro.test",
                                      "account", account.c_str(), nullptr);
  EXPECT_EQ(error, nullptr);
  EXPECT_EQ(found, nullptr);
}

}  // namespace
