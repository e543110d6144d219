/*
 * Loads libcurl at run time and fills a table with its entry points. The first http_library call
 * runs load_http_library and then global_init; the table or the error text is kept, and later
 * calls get that same result. A failure is therefore final for the process.
 */
#include "http_library.h"

#include <dlfcn.h>

#include <mutex>

namespace kavro::signin::detail {
namespace {

template <typename Fn>
bool resolve(void* handle, const char* name, Fn& out, std::string& missing) {
  out = reinterpret_cast<Fn>(dlsym(handle, name));
  // Keeps only the first absent name: if curl_multi_poll and curl_slist_append are both absent,
  // the error names curl_multi_poll.
  if (out == nullptr && missing.empty()) missing = name;
  return out != nullptr;
}

}  // namespace

std::expected<HttpLibrary, std::string> load_http_library(const char* soname) {
  // RTLD_NOW makes unresolved functions fail here instead of at a later call; RTLD_LOCAL keeps the
  // library's symbols out of lookups by objects loaded afterwards.
  void* handle = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    // Read once into a variable, since dlerror clears its message and a second call would return
    // null.
    const char* why = dlerror();
    return std::unexpected(std::string("the HTTP library could not be loaded: ") +
                           (why != nullptr ? why : soname));
  }
  HttpLibrary lib{};
  std::string missing;
  resolve(handle, "curl_global_init", lib.global_init, missing);
  resolve(handle, "curl_easy_init", lib.easy_init, missing);
  resolve(handle, "curl_easy_setopt", lib.easy_setopt, missing);
  resolve(handle, "curl_easy_getinfo", lib.easy_getinfo, missing);
  resolve(handle, "curl_easy_cleanup", lib.easy_cleanup, missing);
  resolve(handle, "curl_multi_init", lib.multi_init, missing);
  resolve(handle, "curl_multi_add_handle", lib.multi_add_handle, missing);
  resolve(handle, "curl_multi_remove_handle", lib.multi_remove_handle, missing);
  resolve(handle, "curl_multi_perform", lib.multi_perform, missing);
  resolve(handle, "curl_multi_poll", lib.multi_poll, missing);
  resolve(handle, "curl_multi_info_read", lib.multi_info_read, missing);
  resolve(handle, "curl_multi_cleanup", lib.multi_cleanup, missing);
  resolve(handle, "curl_slist_append", lib.slist_append, missing);
  resolve(handle, "curl_slist_free_all", lib.slist_free_all, missing);
  // Nothing of a library without all of them is used; it stays mapped, as a loaded one does.
  if (!missing.empty())
    return std::unexpected(std::string("the HTTP library lacks ") + missing + " (" + soname + ")");
  return lib;
}

std::expected<const HttpLibrary*, std::string> http_library() {
  // Process-wide: loaded and initialised once, under the once flag, by whichever thread
  // sends the first request; read-only afterwards.
  static std::once_flag once;
  static std::expected<HttpLibrary, std::string> loaded = std::unexpected(std::string());
  std::call_once(once, [] {
    loaded = load_http_library("libcurl.so.4");
    // A failed load skips global_init, so its own error text is kept.
    if (loaded && loaded->global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK)
      loaded = std::unexpected(std::string("the HTTP library could not be initialised"));
  });
  if (!loaded) return std::unexpected(loaded.error());
  // Points into the static, so callers share one table and must not free it.
  return &*loaded;
}

}  // namespace kavro::signin::detail
