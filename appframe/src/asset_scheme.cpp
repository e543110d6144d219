#include "asset_scheme.h"

#include <array>
#include <memory>
#include <utility>

#include <brotli/decode.h>
#include <webkit2/webkit2.h>

namespace appframe::detail {
namespace {

struct StatusPage {
  int status;
  const char* reason;
  const char* body;
};

constexpr StatusPage kNotFound{404, "Not Found",
                               "<!doctype html><title>Not found</title><h1>Not found</h1>"};
constexpr StatusPage kBroken{500, "Internal Error",
                             "<!doctype html><title>Error</title><h1>Unreadable page</h1>"};

void finish(WebKitURISchemeRequest* request, int status, const char* reason, std::string body,
            std::string_view mime) {
  auto* owned = new std::string(std::move(body));
  gsize size = owned->size();
  g_autoptr(GBytes) bytes = g_bytes_new_with_free_func(
      owned->data(), size, [](gpointer p) { delete static_cast<std::string*>(p); }, owned);
  g_autoptr(GInputStream) stream = g_memory_input_stream_new_from_bytes(bytes);
  g_autoptr(WebKitURISchemeResponse) response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(size));
  webkit_uri_scheme_response_set_status(response, status, reason);
  g_autofree char* content_type = g_strndup(mime.data(), mime.size());
  webkit_uri_scheme_response_set_content_type(response, content_type);
  // Pages that fetch their own assets read the type from the headers, so send it there too.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_replace(headers, "Content-Type", content_type);
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes ownership
  webkit_uri_scheme_request_finish_with_response(request, response);
}

void finish_status(WebKitURISchemeRequest* request, const StatusPage& page) {
  finish(request, page.status, page.reason, page.body, "text/html");
}

void on_request(WebKitURISchemeRequest* request, gpointer user_data) {
  const auto* assets = static_cast<const AssetTable*>(user_data);
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  g_autoptr(GUri) parsed = g_uri_parse(uri, G_URI_FLAGS_NONE, nullptr);
  if (!parsed || g_strcmp0(g_uri_get_host(parsed), kAssetHost.data()) != 0) {
    finish_status(request, kNotFound);
    return;
  }
  g_autofree char* path = g_uri_unescape_string(g_uri_get_path(parsed), nullptr);
  std::string key = path && *path ? path : "/";
  if (key == "/") key = "/index.html";
  auto it = assets->entries.find(key);
  if (it == assets->entries.end()) {
    finish_status(request, kNotFound);
    return;
  }
  std::string body;
  if (!brotli_decompress(it->second, body)) {
    finish_status(request, kBroken);
    return;
  }
  finish(request, 200, "OK", std::move(body), mime_type_for(key));
}

}  // namespace

std::string asset_url(std::string_view path) {
  if (path.starts_with('/')) path.remove_prefix(1);
  std::string url;
  url.reserve(kAssetScheme.size() + kAssetHost.size() + path.size() + 4);
  url.append(kAssetScheme).append("://").append(kAssetHost).append("/").append(path);
  return url;
}

void register_asset_scheme(WebKitWebContext* context, const AssetTable* assets) {
  std::string scheme(kAssetScheme);
  webkit_web_context_register_uri_scheme(context, scheme.c_str(), on_request,
                                         const_cast<AssetTable*>(assets), nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

std::string_view mime_type_for(std::string_view path) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 17> kTypes{{
      {".html", "text/html"},
      {".htm", "text/html"},
      {".js", "text/javascript"},
      {".mjs", "text/javascript"},
      {".css", "text/css"},
      {".json", "application/json"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},
      {".gif", "image/gif"},
      {".webp", "image/webp"},
      {".ico", "image/x-icon"},
      {".wasm", "application/wasm"},
      {".txt", "text/plain"},
      {".woff2", "font/woff2"},
      {".woff", "font/woff"},
  }};
  std::size_t slash = path.rfind('/');
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  std::size_t dot = name.rfind('.');
  if (dot != std::string_view::npos) {
    std::string_view ext = name.substr(dot);
    for (const auto& [e, type] : kTypes) {
      if (g_ascii_strncasecmp(e.data(), ext.data(), ext.size()) == 0 && e.size() == ext.size()) {
        return type;
      }
    }
  }
  return "application/octet-stream";
}

bool brotli_decompress(std::string_view compressed, std::string& out) {
  std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> state(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), BrotliDecoderDestroyInstance);
  if (!state) return false;
  out.clear();
  size_t available_in = compressed.size();
  const auto* next_in = reinterpret_cast<const uint8_t*>(compressed.data());
  std::array<uint8_t, 16384> buffer;
  for (;;) {
    size_t available_out = buffer.size();
    uint8_t* next_out = buffer.data();
    BrotliDecoderResult r = BrotliDecoderDecompressStream(state.get(), &available_in, &next_in,
                                                          &available_out, &next_out, nullptr);
    out.append(reinterpret_cast<const char*>(buffer.data()), buffer.size() - available_out);
    if (r == BROTLI_DECODER_RESULT_SUCCESS) return available_in == 0;
    if (r == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) continue;
    return false;  // an error, or input that ends mid-stream
  }
}

}  // namespace appframe::detail
