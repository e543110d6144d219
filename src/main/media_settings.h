// WebRTC and media streams for the main web view.
#pragma once

typedef struct _WebKitWebView WebKitWebView;

namespace kavro {

// Turns on enable-webrtc and enable-media-stream. Main thread only.
void enable_media_settings(WebKitWebView* view);

}  // namespace kavro
