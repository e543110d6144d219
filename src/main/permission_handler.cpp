#include "main/permission_handler.h"

#include <webkit2/webkit2.h>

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
  std::optional<std::string> current;
  if (const gchar* uri = webkit_web_view_get_uri(view)) current.emplace(uri);
  if (decide_permission(current, host, kind_of(request)) == PermissionDecision::Allow) {
    webkit_permission_request_allow(request);
  } else {
    webkit_permission_request_deny(request);
  }
  return TRUE;
}

void install_permission_handler(const std::optional<std::string>& trusted_host,
                                WebKitWebView* view) {
  g_signal_connect_data(view, "permission-request", G_CALLBACK(on_permission_request),
                        new TrustedHost(trusted_host), &release_trusted_host, GConnectFlags{});
}

}  // namespace kavro
