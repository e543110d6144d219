// Local pages from the asset table under the layer's own URI scheme.
#pragma once

#include <string>
#include <string_view>

#include "appframe/description.h"

typedef struct _WebKitWebContext WebKitWebContext;

namespace appframe::detail {

inline constexpr std::string_view kAssetScheme = "appframe";
inline constexpr std::string_view kAssetHost = "localhost";

// appframe://localhost/<path>; `path` with or without its leading '/'.
std::string asset_url(std::string_view path);

// Registers the scheme on the process's web context (main thread, before any view loads).
// `assets` must outlive the context.
void register_asset_scheme(WebKitWebContext* context, const AssetTable* assets);

// The MIME type served for a path, from its extension.
std::string_view mime_type_for(std::string_view path);

// Brotli-decompresses `compressed`; false when the data is not a complete brotli stream.
bool brotli_decompress(std::string_view compressed, std::string& out);

}  // namespace appframe::detail
