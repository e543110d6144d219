#include "main/media_settings.h"

#include <webkit2/webkit2.h>

namespace kavro {

void enable_media_settings(WebKitWebView* view) {
  if (view == nullptr) return;
  g_autoptr(WebKitWebView) held_view = WEBKIT_WEB_VIEW(g_object_ref(view));
  WebKitSettings* settings = webkit_web_view_get_settings(held_view);
  if (settings == nullptr) return;
  g_autoptr(WebKitSettings) held_settings = WEBKIT_SETTINGS(g_object_ref(settings));
  webkit_settings_set_enable_webrtc(held_settings, TRUE);
  webkit_settings_set_enable_media_stream(held_settings, TRUE);
}

}  // namespace kavro
