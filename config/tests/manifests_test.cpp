#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "access_table.h"
#include "context_fixture.h"
#include "manifests.h"

namespace kavro::config {
namespace {

using testing::built_context;

TEST(PermissionIdentifier, TurnsUnderscoresIntoHyphensOnly) {
  const struct {
    const char* prefix;
    const char* command;
    const char* identifier;
  } cases[] = {
      {"allow", "kavro_signin_forget_here", "allow-kavro-signin-forget-here"},
      {"deny", "kavro_signin_forget_here", "deny-kavro-signin-forget-here"},
      {"allow", "tts_speak", "allow-tts-speak"},
      {"allow", "appframe_version", "allow-appframe-version"},
      {"allow", "version", "allow-version"},
      {"deny", "a__b_", "deny-a--b-"},
      {"allow", "Set_Title2", "allow-Set-Title2"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(permission_identifier(c.prefix, c.command), c.identifier) << c.command;
}

TEST(Manifests, CountsPerManifest) {
  const struct {
    const char* key;
    std::size_t entries;
    std::size_t default_members;  // 0: no default group
  } expected[] = {
      {"__app-acl__", 40, 0},  {"core", 0, 9},           {"core:app", 30, 8},
      {"core:event", 8, 4},    {"core:image", 10, 5},    {"core:menu", 44, 22},
      {"core:path", 16, 8},    {"core:resources", 2, 1}, {"core:tray", 24, 12},
      {"core:webview", 36, 4}, {"core:window", 156, 28},
  };
  const auto& manifests = built_context().manifests;
  ASSERT_EQ(manifests.size(), std::size(expected));
  std::size_t total = 0;  // core entries
  for (const auto& e : expected) {
    SCOPED_TRACE(e.key);
    const auto it = manifests.find(e.key);
    ASSERT_NE(it, manifests.end());
    const auto& m = it->second;
    EXPECT_EQ(m.entries.size(), e.entries);
    EXPECT_TRUE(m.named_groups.empty());
    if (e.default_members == 0) {
      EXPECT_FALSE(m.default_group.has_value());
    } else {
      ASSERT_TRUE(m.default_group.has_value());
      EXPECT_EQ(m.default_group->identifier, "default");
      EXPECT_EQ(m.default_group->description, "");
      EXPECT_EQ(m.default_group->members.size(), e.default_members);
    }
    if (std::string_view(e.key) != kAppManifestKey) total += m.entries.size();
  }
  EXPECT_EQ(total, 326u);  // the ten core manifests
}

// Every declared command has one allow- entry allowing it alone and one deny- entry denying
// it alone; default groups name only allow- entries of their own manifest.
TEST(Manifests, EntriesPairEachCommand) {
  for (const auto& [key, m] : built_context().manifests) {
    SCOPED_TRACE(key);
    std::map<std::string, int> allowed, denied;
    for (const auto& [id, entry] : m.entries) {
      EXPECT_EQ(id, entry.identifier);
      EXPECT_FALSE(entry.description.has_value());
      const bool allow = id.starts_with("allow-");
      ASSERT_TRUE(allow || id.starts_with("deny-")) << id;
      const auto& mine = allow ? entry.commands_allowed : entry.commands_denied;
      const auto& other = allow ? entry.commands_denied : entry.commands_allowed;
      ASSERT_EQ(mine.size(), 1u) << id;
      EXPECT_TRUE(other.empty()) << id;
      EXPECT_EQ(id, permission_identifier(allow ? "allow" : "deny", mine[0]));
      ++(allow ? allowed : denied)[mine[0]];
    }
    EXPECT_EQ(allowed.size(), denied.size());
    for (const auto& [command, count] : allowed) {
      EXPECT_EQ(count, 1) << command;
      EXPECT_EQ(denied[command], 1) << command;
    }
    if (key != "core" && m.default_group) {
      for (const auto& member : m.default_group->members) {
        EXPECT_TRUE(member.starts_with("allow-")) << member;
        EXPECT_TRUE(m.entries.contains(member)) << member;
      }
    }
  }
}

TEST(Manifests, CoreGroupNamesThePluginGroupsInOrder) {
  const auto& core = built_context().manifests.at("core");
  EXPECT_TRUE(core.entries.empty());
  ASSERT_TRUE(core.default_group.has_value());
  const std::vector<std::string> members = {
      "core:path:default",      "core:event:default", "core:window:default",
      "core:webview:default",   "core:app:default",   "core:image:default",
      "core:resources:default", "core:menu:default",  "core:tray:default"};
  EXPECT_EQ(core.default_group->members, members);
  const auto& app = built_context().manifests.at("core:app");
  EXPECT_EQ(app.default_group->members[2], "allow-appframe-version");
  EXPECT_TRUE(app.entries.contains("deny-appframe-version"));
}

// Resolution over small configurations, to show that a faulty one is caught.
struct ResolveCase {
  const char* name;
  const char* manifests;
  const char* capability_permissions;  // a JSON list
  const char* remote_origins;          // a JSON list
  const char* error;                   // expected in the error text; nullptr: succeeds
};

TEST(ResolveCapability, FaultyConfigurationsFail) {
  const char* kManifests = R"({
    "__app-acl__": {"commands": ["do_it"]},
    "core:thing": {"commands": ["get", "set"], "default_group": {"description": "", "members": ["allow-get"]}},
    "core:loop": {"commands": [], "default_group": {"description": "", "members": ["core:loop:default"]}},
    "core": {"commands": [], "default_group": {"description": "", "members": ["core:thing:default", "core:missing:default"]}}
  })";
  const ResolveCase cases[] = {
      {"plain", kManifests, R"(["allow-do-it", "core:thing:default"])", R"(["{web_origin}"])",
       nullptr},
      {"no default group in the app manifest", kManifests, R"(["__app-acl__:default"])", "[]",
       "has no default group"},
      {"unknown permission", kManifests, R"(["allow-do-that"])", "[]", "no permission"},
      {"unknown manifest", kManifests, R"(["core:missing:default"])", "[]",
       "no permission manifest"},
      {"unknown manifest reached through a group", kManifests, R"(["core:default"])", "[]",
       "core:missing"},
      {"group loop", kManifests, R"(["core:loop:default"])", "[]", "nest too deeply"},
      {"unknown placeholder", kManifests, R"(["allow-do-it"])", R"(["https://{web_host}"])",
       "unknown placeholder"},
      {"origin that does not compile", kManifests, R"(["allow-do-it"])",
       R"j(["https://{maker_domain}/(x)"])j", "origin pattern"},
  };
  const OriginSettings origins{.web_origin = "https://w.example",
                               .second_origin = "https://s.example",
                               .maker_domain = "example"};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ManifestMap manifests;
    ASSERT_TRUE(load_manifests(c.manifests, "fixture", manifests).has_value());
    const std::string capability = std::string(R"({"window_labels": ["main"], "webview_labels": [],
        "local_pages": true, "remote_origins": )") +
                                   c.remote_origins + R"(, "permissions": )" +
                                   c.capability_permissions + "}";
    auto table = resolve_capability(capability, manifests, origins);
    if (c.error == nullptr) {
      ASSERT_TRUE(table.has_value()) << table.error();
      std::set<std::string> keys;
      for (const auto& [key, grants] : table->allowed) keys.insert(key);
      EXPECT_EQ(keys, (std::set<std::string>{"do_it", "plugin:thing|get"}));
      EXPECT_EQ(table->allowed.at("do_it").size(), 2u);
      EXPECT_EQ(table->allowed.at("do_it")[1].origin.remote->text(), "https://w.example");
    } else {
      ASSERT_FALSE(table.has_value());
      EXPECT_NE(table.error().find(c.error), std::string::npos) << table.error();
    }
  }
}

TEST(ResolveCapability, DenyPermissionFillsTheDeniedTable) {
  ManifestMap manifests;
  ASSERT_TRUE(load_manifests(R"({"__app-acl__": {"commands": ["a", "b"]}})", "fixture", manifests));
  auto table = resolve_capability(R"({"window_labels": ["*"], "webview_labels": [],
      "local_pages": true, "remote_origins": [], "permissions": ["allow-a", "allow-b", "deny-b"]})",
                                  manifests, OriginSettings{});
  ASSERT_TRUE(table.has_value()) << table.error();
  EXPECT_EQ(table->allowed.size(), 2u);
  ASSERT_EQ(table->denied.size(), 1u);
  EXPECT_TRUE(table->denied.contains("b"));
  const appframe::PageOrigin local{.local = true};
  EXPECT_EQ(appframe::check_access(*table, "a", "w", "w", local), appframe::Access::Allowed);
  EXPECT_EQ(appframe::check_access(*table, "b", "w", "w", local), appframe::Access::Refused);
}

TEST(LoadManifests, FaultyManifestsFail) {
  const struct {
    const char* json;
    const char* error;
  } cases[] = {
      {"{", "not valid JSON"},
      {R"({"m": {"commands": ["a_b", "a-b"]}})", "declared twice"},
      {R"({"m": {"commands": ["a"], "default_group": {"description": "", "members": ["allow-b"]}}})",
       "no permission \"allow-b\""},
      {R"({"m": {"commands": ["a"], "groups": {}}})", "not a known setting"},
      {R"({"m": {"commands": "a"}})", "list of strings"},
      {R"({"m": {"commands": [""]}})", "empty command name"},
  };
  for (const auto& c : cases) {
    ManifestMap manifests;
    auto loaded = load_manifests(c.json, "fixture", manifests);
    ASSERT_FALSE(loaded.has_value()) << c.json;
    EXPECT_NE(loaded.error().find(c.error), std::string::npos) << loaded.error();
  }
  ManifestMap manifests;
  ASSERT_TRUE(load_manifests(R"({"m": {"commands": []}})", "first", manifests));
  auto again = load_manifests(R"({"m": {"commands": []}})", "second", manifests);
  ASSERT_FALSE(again.has_value());
  EXPECT_NE(again.error().find("declared twice"), std::string::npos);
}

}  // namespace
}  // namespace kavro::config
