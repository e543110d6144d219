// The main web view's answer to permission requests: no prompt, ever.
#pragma once

#include <optional>
#include <string>

#include <glib.h>

typedef struct _WebKitWebView WebKitWebView;
typedef struct _WebKitPermissionRequest WebKitPermissionRequest;

namespace kavro {

// Connects on_permission_request to the view's "permission-request" signal with its own
// copy of `trusted_host`, released when the view goes away, and follows the address of the
// page the view shows. Main thread only.
void install_permission_handler(const std::optional<std::string>& trusted_host,
                                WebKitWebView* view);

// Allows geolocation and user media while the page the view shows (its committed document,
// not a pending load's target) is on the trusted host, and denies every other request;
// always TRUE, so no later handler sees the request.
// `trusted_host` is the std::optional<std::string> the connection owns.
gboolean on_permission_request(WebKitWebView* view, WebKitPermissionRequest* request,
                               gpointer trusted_host);

}  // namespace kavro
