// The command access table and the check every page command passes before any handler.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "appframe/result.h"
#include "weburl/origin_pattern.h"
#include "weburl/url.h"

namespace appframe {

// A window or web-view label pattern: '*' matches any run (none included); every other
// character matches itself; the whole label must match, case-sensitively.
class GlobPattern {
 public:
  static Result<GlobPattern> compile(std::string_view text);
  bool matches(std::string_view label) const;
  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

struct GrantOrigin {
  bool local = false;                          // true: the layer's own asset pages only
  std::optional<weburl::OriginPattern> remote;  // set when !local
};

struct CommandGrant {
  std::optional<std::string> scope_id;
  std::vector<GlobPattern> window_patterns;
  std::vector<GlobPattern> webview_patterns;
  GrantOrigin origin;
};

struct CommandAccessTable {
  std::map<std::string, std::vector<CommandGrant>, std::less<>> allowed;
  std::map<std::string, std::vector<CommandGrant>, std::less<>> denied;
  std::map<std::string, std::vector<std::string>, std::less<>> command_scopes;
  std::map<std::string, std::vector<std::string>, std::less<>> global_scopes;
};

// Where the calling page comes from: the layer's asset scheme, or a remote address.
struct PageOrigin {
  bool local = false;
  const weburl::Url* remote = nullptr;  // set when !local; the page's full address
};

enum class Access { Allowed, Refused };

Access check_access(const CommandAccessTable& table, std::string_view key,
                    std::string_view window_label, std::string_view webview_label,
                    const PageOrigin& origin);

}  // namespace appframe
