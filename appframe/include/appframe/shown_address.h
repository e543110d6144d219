// The address of the document a web view's main frame shows. webkit_web_view_get_uri is not
// that during a navigation: it turns to the pending load's target, and to each redirect's,
// while the old page is still on screen and running scripts.
#pragma once

#include <optional>
#include <string>

typedef struct _WebKitWebView WebKitWebView;

namespace appframe {

// Starts following `view` (main thread; a second call changes nothing). The address is taken
// when a load commits and on the page's own same-document changes (history entries,
// fragments); a pending load or a redirect never moves it to another origin.
void track_shown_address(WebKitWebView* view);

// The address followed so far (main thread); nullopt before the first commit or when the
// view is not followed.
std::optional<std::string> shown_address(WebKitWebView* view);

}  // namespace appframe
