/*
 * Turns harness calls into blocking HTTPS requests to the origin's control endpoint and its JSON
 * answers back into C++ values. Everything goes through control(), which posts when it is given a
 * body and otherwise fetches, and which throws on a transport error or a status other than 200.
 * Scripted, page and recorded request bodies travel as base64, because a JSON string cannot hold
 * arbitrary bytes. Nothing is kept here between calls except the one-time libcurl set-up; the two
 * waiting functions fetch the whole list again until the predicate matches or time runs out.
 */
#include "harness/origin.h"

#include <curl/curl.h>

#include <memory>
#include <stdexcept>
#include <thread>

#include "base64.h"

namespace harness {
namespace {

constexpr const char* kControlBase = "https://panel.kavro.test/__control/";

struct CurlDeleter {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct SlistDeleter {
  void operator()(curl_slist* s) const { curl_slist_free_all(s); }
};

size_t append_body(char* data, size_t size, size_t count, void* out) {
  static_cast<std::string*>(out)->append(data, size * count);
  return size * count;
}

// One control call; throws unless the origin answers 200.
nlohmann::json control(const std::string& what, const nlohmann::json* post_body) {
  // A function-local static is initialised once even when several threads arrive together, so the
  // global set-up runs a single time. A failure is remembered too: later calls throw as well.
  static const bool curl_ready = [] { return curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; }();
  if (!curl_ready) throw std::runtime_error("harness: curl_global_init failed");

  std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
  if (!curl) throw std::runtime_error("harness: curl_easy_init failed");
  const std::string url = kControlBase + what;
  std::string answer;
  // libcurl keeps only a pointer to the posted data, so this string has to outlive
  // curl_easy_perform.
  std::string sent;
  std::unique_ptr<curl_slist, SlistDeleter> headers(
      curl_slist_append(nullptr, "Content-Type: application/json"));
  curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, append_body);
  curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &answer);
  // A single call may take up to 15 s, longer than the default 10 s of the wait functions, which
  // look at their deadline only between calls.
  curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT_MS, 15000L);
  curl_easy_setopt(curl.get(), CURLOPT_NOSIGNAL, 1L);
  if (post_body != nullptr) {
    sent = post_body->dump();
    curl_easy_setopt(curl.get(), CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDS, sent.c_str());
    curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDSIZE, static_cast<long>(sent.size()));
  }
  const CURLcode rc = curl_easy_perform(curl.get());
  if (rc != CURLE_OK) {
    throw std::runtime_error("harness: cannot reach the test origin at " + url + ": " +
                             curl_easy_strerror(rc) +
                             " (is this running inside tests/harness/sandbox?)");
  }
  long status = 0;
  curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &status);
  if (status != 200) {
    throw std::runtime_error("harness: " + url + " answered " + std::to_string(status) + ": " +
                             answer);
  }
  return nlohmann::json::parse(answer);
}

nlohmann::json headers_json(const std::map<std::string, std::string>& headers) {
  // Starts as an object so that an empty map is sent as {}; a default-constructed json would be
  // null.
  nlohmann::json out = nlohmann::json::object();
  for (const auto& [name, value] : headers) out[name] = value;
  return out;
}

}  // namespace

void reset_origin() {
  // The empty object makes control() send a POST; a null pointer would make it a GET.
  const nlohmann::json empty = nlohmann::json::object();
  control("reset", &empty);
}

void script_answer(const std::string& method, const std::string& path,
                   const ScriptedAnswer& answer) {
  const nlohmann::json body = {
      {"method", method},
      {"path", path},
      {"status", answer.status},
      {"body_base64", base64_encode(answer.body)},
      {"content_type", answer.content_type},
      {"delay_ms", answer.delay_ms},
      {"headers", headers_json(answer.headers)},
      {"times", answer.times},
      {"host", answer.host},
  };
  control("script", &body);
}

void put_page(const std::string& host, const std::string& path, const std::string& body,
              const std::string& content_type, const std::map<std::string, std::string>& headers) {
  const nlohmann::json spec = {
      {"host", host},
      {"path", path},
      {"body_base64", base64_encode(body)},
      {"content_type", content_type},
      {"headers", headers_json(headers)},
  };
  control("page", &spec);
}

std::vector<RecordedRequest> requests() {
  std::vector<RecordedRequest> out;
  for (const auto& r : control("requests", nullptr)) {
    RecordedRequest req;
    // at() throws when a field is absent, so an answer of another shape fails the test; only the
    // time may be missing, and then reads 0.
    req.method = r.at("method").get<std::string>();
    req.host = r.at("host").get<std::string>();
    req.path = r.at("path").get<std::string>();
    req.query = r.at("query").get<std::string>();
    for (const auto& [name, value] : r.at("headers").items()) {
      req.headers[name] = value.get<std::string>();
    }
    req.body = base64_decode(r.at("body_base64").get<std::string>());
    req.time = r.value("time", 0.0);
    out.push_back(std::move(req));
  }
  return out;
}

std::vector<nlohmann::json> reports() {
  std::vector<nlohmann::json> out;
  for (auto& r : control("reports", nullptr)) out.push_back(std::move(r));
  return out;
}

std::optional<nlohmann::json> wait_for_report(
    const std::function<bool(const nlohmann::json&)>& pred, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    // Looks before checking the clock, so even a zero timeout gets one full pass. Each pass starts
    // from the first report, so one that came before the call also matches, and the predicate may
    // see the same report many times.
    for (const auto& r : reports()) {
      if (pred(r)) return r;
    }
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

std::optional<RecordedRequest> wait_for_request(
    const std::function<bool(const RecordedRequest&)>& pred, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    for (const auto& r : requests()) {
      if (pred(r)) return r;
    }
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

}  // namespace harness
