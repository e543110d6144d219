#include "appframe/shown_address.h"

#include <webkit2/webkit2.h>

#include "weburl/url.h"

namespace appframe {
namespace {

constexpr char kKey[] = "appframe-shown-address";

struct ShownAddress {
  std::optional<std::string> address;
  bool provisional = false;  // between a load's start and its commit or failure
};

// Scheme, host and port; the layer's own scheme counts like a web one.
bool same_scheme_host_port(const std::string& a, const std::string& b) {
  const auto ua = weburl::parse(a);
  const auto ub = weburl::parse(b);
  return ua && ub && ua->host() && ua->scheme() == ub->scheme() && ua->host() == ub->host() &&
         ua->port() == ub->port();
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  auto& shown = *static_cast<ShownAddress*>(data);
  if (event == WEBKIT_LOAD_STARTED) {
    shown.provisional = true;
  } else if (event == WEBKIT_LOAD_COMMITTED) {
    shown.provisional = false;
    const gchar* uri = webkit_web_view_get_uri(view);
    shown.address = uri ? std::optional<std::string>(uri) : std::nullopt;
  }
}

gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent event, gchar*, GError*, gpointer data) {
  // A committed load that fails leaves its page on screen; one that failed before its commit
  // is over.
  if (event != WEBKIT_LOAD_COMMITTED) static_cast<ShownAddress*>(data)->provisional = false;
  return FALSE;
}

// WebKit names no same-document change as such: the view's address changes for one as it
// does for a pending load and its redirects. Outside a load's provisional phase, a change is
// taken only within the shown page's scheme, host and port, which no same-document change
// can leave.
void on_uri_changed(WebKitWebView* view, GParamSpec*, gpointer data) {
  auto& shown = *static_cast<ShownAddress*>(data);
  const gchar* uri = webkit_web_view_get_uri(view);
  if (shown.provisional || !uri || !shown.address || !same_scheme_host_port(*shown.address, uri))
    return;
  shown.address = uri;
}

}  // namespace

void track_shown_address(WebKitWebView* view) {
  if (g_object_get_data(G_OBJECT(view), kKey)) return;
  auto* shown = new ShownAddress;
  // Freed when the view is finalized, after its signal handlers are gone.
  g_object_set_data_full(G_OBJECT(view), kKey, shown,
                         [](gpointer p) { delete static_cast<ShownAddress*>(p); });
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), shown);
  g_signal_connect(view, "load-failed", G_CALLBACK(on_load_failed), shown);
  g_signal_connect(view, "notify::uri", G_CALLBACK(on_uri_changed), shown);
}

std::optional<std::string> shown_address(WebKitWebView* view) {
  const auto* shown = static_cast<const ShownAddress*>(g_object_get_data(G_OBJECT(view), kKey));
  return shown ? shown->address : std::nullopt;
}

}  // namespace appframe
