#include "shared_signin/vault.h"

#include <gtest/gtest.h>
#include <stdio.h>

#include <array>
#include <string>

#include "secret_items.h"

namespace kavro::signin {
namespace {

using testing_support::create_raw_item;
using testing_support::delete_shared_items;
using testing_support::shared_items;

const std::map<std::string, std::string> kIdentity = {
    {"service", "ir.kavro.desktop.signin"}, {"username", "shared"}, {"target", "default"}};

SharedRecord sample_record(std::string user = "user-7") {
  return SharedRecord{1, std::move(user), "Az09+-./=_~tokenvalue", 1767225600123};
}

class VaultStore : public testing::Test {
 protected:
  void SetUp() override { delete_shared_items(); }
  void TearDown() override { delete_shared_items(); }
  const VaultTarget target = vault_target();
};

TEST_F(VaultStore, TargetIsTheSharedEntry) {
  EXPECT_EQ(target.service, "ir.kavro.desktop.signin");
  EXPECT_EQ(target.account, "shared");
  auto entry = open_vault_entry(target);
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->target(), "default");
  EXPECT_FALSE(open_vault_entry(VaultTarget{"", "shared"}));
  EXPECT_FALSE(open_vault_entry(VaultTarget{"svc", ""}));
}

TEST_F(VaultStore, StoreLoadErase) {
  auto none = load_shared_record(target);
  ASSERT_TRUE(none) << none.error();
  EXPECT_FALSE(none->has_value());

  ASSERT_TRUE(vault_store(target, shared_record_to_json(sample_record())));
  auto loaded = load_shared_record(target);
  ASSERT_TRUE(loaded) << loaded.error();
  ASSERT_TRUE(loaded->has_value());
  EXPECT_EQ(**loaded, sample_record());

  // A second store replaces the secret of the same item.
  ASSERT_TRUE(vault_store(target, shared_record_to_json(sample_record("user-8"))));
  EXPECT_EQ(shared_items().size(), 1u);
  EXPECT_EQ((*load_shared_record(target))->user_id, "user-8");

  ASSERT_TRUE(vault_erase(target));
  EXPECT_TRUE(shared_items().empty());
  EXPECT_FALSE(load_shared_record(target)->has_value());
}

TEST_F(VaultStore, EraseWithNothingStoredSucceeds) {
  auto erased = vault_erase(target);
  EXPECT_TRUE(erased) << erased.error();
}

// What every other client of the record relies on: the three attributes, the text form and
// its content type, in the default collection.
TEST_F(VaultStore, ItemAsAnotherClientSeesIt) {
  std::string text = shared_record_to_json(sample_record());
  ASSERT_TRUE(vault_store(target, text));
  auto items = shared_items();
  ASSERT_EQ(items.size(), 1u);
  const auto& item = items[0];
  EXPECT_EQ(item.secret, text);
  EXPECT_EQ(item.content_type, "text/plain");
  EXPECT_EQ(item.collection_path, testing_support::default_collection_path());
  auto expected = kIdentity;
  expected["application"] = "kavro-shared-signin";
  // The store may add a schema attribute of its own; nobody searches on it.
  auto attributes = item.attributes;
  attributes.erase("xdg:schema");
  EXPECT_EQ(attributes, expected);
  EXPECT_EQ(item.label, "shared@ir.kavro.desktop.signin:default (kavro-shared-signin 0.1.0)");
}

TEST_F(VaultStore, FindsAnItemWrittenByAnotherClient) {
  create_raw_item(kIdentity, shared_record_to_json(sample_record()), "text/plain",
                  "org.example.OtherSchema");
  auto loaded = load_shared_record(target);
  ASSERT_TRUE(loaded) << loaded.error();
  ASSERT_TRUE(loaded->has_value());
  EXPECT_EQ(**loaded, sample_record());

  // Storing replaces that item's secret and keeps its attributes.
  ASSERT_TRUE(vault_store(target, shared_record_to_json(sample_record("user-9"))));
  auto items = shared_items();
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].attributes.count("application"), 0u);
  EXPECT_EQ(items[0].attributes.at("xdg:schema"), "org.example.OtherSchema");
  EXPECT_EQ((*load_shared_record(target))->user_id, "user-9");
}

TEST_F(VaultStore, TwoMatchingItemsAreAnError) {
  create_raw_item(kIdentity, shared_record_to_json(sample_record("a")));
  auto second = kIdentity;
  second["extra"] = "1";
  create_raw_item(second, shared_record_to_json(sample_record("b")));
  ASSERT_EQ(shared_items().size(), 2u);

  auto loaded = load_shared_record(target);
  ASSERT_FALSE(loaded);
  EXPECT_FALSE(loaded.error().empty());
  EXPECT_FALSE(vault_store(target, shared_record_to_json(sample_record())));
  EXPECT_FALSE(vault_erase(target));
  EXPECT_EQ(shared_items().size(), 2u);
}

struct StoredTextCase {
  const char* name;
  std::string text;
};

class InvalidStoredText : public VaultStore, public testing::WithParamInterface<StoredTextCase> {};

TEST_P(InvalidStoredText, ReadsAsNoneAndIsLeftAlone) {
  ASSERT_TRUE(vault_store(target, GetParam().text));
  auto loaded = load_shared_record(target);
  ASSERT_TRUE(loaded) << loaded.error();
  EXPECT_FALSE(loaded->has_value());
  auto items = shared_items();
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].secret, GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Table, InvalidStoredText,
    testing::Values(StoredTextCase{"not_json", "hello"},
                    StoredTextCase{"version_2",
                                   R"({"v":2,"user_id":"u1","refresh_token":"abcdefghijklmnop"})"},
                    StoredTextCase{"short_token", R"({"v":1,"user_id":"u1","refresh_token":"x"})"},
                    StoredTextCase{"empty", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(VaultStore, SecretThatIsNotUtf8IsAnError) {
  create_raw_item(kIdentity, "{\"v\":1,\xff}", "application/octet-stream");
  auto loaded = load_shared_record(target);
  ASSERT_FALSE(loaded);
  EXPECT_FALSE(loaded.error().empty());
}

// With no Secret Service to reach, each operation gives the store's error text. Run in a
// child whose bus address leads nowhere and which has no display to start one on.
TEST(VaultUnavailable, GivesAnErrorText) {
  std::string command = std::string("env -u DISPLAY -u WAYLAND_DISPLAY ") +
                        "DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/bus " + PROBE_PATH +
                        " load";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::array<char, 512> buf{};
  std::string out;
  while (fgets(buf.data(), buf.size(), pipe)) out += buf.data();
  ASSERT_EQ(pclose(pipe), 0);
  EXPECT_EQ(out.rfind("error ", 0), 0u) << out;
  EXPECT_GT(out.size(), std::string("error \n").size()) << out;
}

}  // namespace
}  // namespace kavro::signin
