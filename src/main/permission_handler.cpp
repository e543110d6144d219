#include "main/permission_handler.h"

#include <webkit2/webkit2.h>

#include "appframe/shown_address.h"
#include "main/permission_policy.h"

namespace kavro {
namespace {

using TrustedHost = std::optional<std::string>;

void release_trusted_host(gpointer data, GClosure*) {
  delete static_cast<TrustedHost*>(data);
}

PermissionKind kind_of(WebKitPermissionRequest* request) {
  const GType type = G_OBJECT_TYPE(request);
  if (g_type_is_a(type, webkit_geolocation_permission_request_get_type())) {
    return PermissionKind::Geolocation;
  }
  if (g_type_is_a(type, webkit_user_media_permission_request_get_type())) {
    return PermissionKind::UserMedia;
  }
  return PermissionKind::Other;
}

}  // namespace

gboolean on_permission_request(WebKitWebView* view, WebKitPermissionRequest* request,
                               gpointer trusted_host) {
  const auto& host = *static_cast<const TrustedHost*>(trusted_host);
  // The page on screen asks, not a load on its way: a redirect's target shows in the view's
  // address before it has replaced anything.
  const std::optional<std::string> shown = appframe::shown_address(view);
  if (decide_permission(shown, host, kind_of(request)) == PermissionDecision::Allow) {
    webkit_permission_request_allow(request);
  } else {
    webkit_permission_request_deny(request);
  }
  return TRUE;
}

void install_permission_handler(const std::optional<std::string>& trusted_host,
                                WebKitWebView* view) {
  appframe::track_shown_address(view);
  g_signal_connect_data(view, "permission-request", G_CALLBACK(on_permission_request),
                        new TrustedHost(trusted_host), &release_trusted_host, GConnectFlags{});
}

}  // namespace kavro
