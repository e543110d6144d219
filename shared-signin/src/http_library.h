// The HTTP transfer library, opened when the first request is made rather than at process
// start: it brings a dozen libraries of its own (a second TLS stack among them), and most
// starts of a shell never send a sign-in request.
#pragma once

#include <curl/curl.h>

#include <expected>
#include <string>

namespace kavro::signin::detail {

// The library's functions that the client calls.
struct HttpLibrary {
  CURLcode (*global_init)(long flags);
  CURL* (*easy_init)();
  CURLcode (*easy_setopt)(CURL* easy, CURLoption option, ...);
  CURLcode (*easy_getinfo)(CURL* easy, CURLINFO info, ...);
  void (*easy_cleanup)(CURL* easy);
  CURLM* (*multi_init)();
  CURLMcode (*multi_add_handle)(CURLM* multi, CURL* easy);
  CURLMcode (*multi_remove_handle)(CURLM* multi, CURL* easy);
  CURLMcode (*multi_perform)(CURLM* multi, int* running);
  CURLMcode (*multi_poll)(CURLM* multi, curl_waitfd extra[], unsigned count, int timeout_ms,
                          int* ready);
  CURLMsg* (*multi_info_read)(CURLM* multi, int* queued);
  CURLMcode (*multi_cleanup)(CURLM* multi);
  curl_slist* (*slist_append)(curl_slist* list, const char* line);
  void (*slist_free_all)(curl_slist* list);
};

// Opens the shared object `soname` and resolves every function above; the loader's error
// text when it or one of the functions is missing. The object stays loaded.
std::expected<HttpLibrary, std::string> load_http_library(const char* soname);

// The process's table: the system's libcurl, loaded and globally initialised by the first
// caller; later callers get the same table, or the same error.
std::expected<const HttpLibrary*, std::string> http_library();

}  // namespace kavro::signin::detail
