/*
 * Sends the sign-in client's JSON POST requests and sorts each outcome into a parsed reply or a
 * NetFailure. The token calls build a small object, pass it through body_of and
 * SigninHttpClient::post_json, and let read_json_reply judge the status before the body. post_json
 * drives one reused easy handle through a multi handle, while the callbacks on_header and on_body
 * fill a Transfer that lives on its stack. Because a client has a single pair of handles and
 * reuses them for each request, calls on the same client must not overlap.
 */
#include "shared_signin/net.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "http_library.h"
#include "shared_signin/origin.h"
#include "text.h"

namespace kavro::signin {

using json = nlohmann::json;
using Clock = std::chrono::steady_clock;
using detail::HttpLibrary;

namespace {

constexpr const char* kUserAgent = "KavroDesktop-Signin/0.1.0";

// What an HTTP field may carry: no control characters (HTAB excepted), so that a value can
// never end the line and start another header.
bool is_header_safe(std::string_view text) {
  // The cast matters where char is signed: byte 0xC3 of a UTF-8 letter would compare as negative,
  // count as below 0x20 and be refused. As unsigned it passes, while "a\r\nX: 1" fails at its
  // carriage return.
  return std::none_of(text.begin(), text.end(), [](char ch) {
    auto c = static_cast<unsigned char>(ch);
    return (c < 0x20 && c != '\t') || c == 0x7F;
  });
}

// Owns the header list of one request. libcurl keeps only the pointer given as CURLOPT_HTTPHEADER,
// so the Slist has to live until the transfer has ended and the option has been cleared.
class Slist {
 public:
  explicit Slist(const HttpLibrary& lib) : lib_(lib) {}
  ~Slist() { lib_.slist_free_all(list_); }
  Slist(const Slist&) = delete;
  Slist& operator=(const Slist&) = delete;

  bool append(const std::string& line) {
    // A failed append returns null and leaves the old list as it was, so list_ is overwritten only
    // on success and the destructor still frees the lines added before.
    curl_slist* next = lib_.slist_append(list_, line.c_str());
    if (next == nullptr) return false;
    list_ = next;
    return true;
  }
  curl_slist* get() const { return list_; }

 private:
  const HttpLibrary& lib_;
  curl_slist* list_ = nullptr;
};

// State shared between post_json and its two callbacks for one request. The callbacks run inside
// multi_perform on the same thread, so the loop can read head_done and head_time between calls
// without a lock.
struct Transfer {
  const HttpLibrary* lib = nullptr;
  CURL* easy = nullptr;
  bool read_body = true;
  bool head_done = false;
  long status = 0;
  Clock::time_point head_time;
  std::string body;
};

// libcurl passes one header line per call, and an empty line closes a head. With "100 Continue"
// followed by "200 OK" the first empty line reads code 100 and is ignored; the second sets
// head_done. Returning 0 instead of the line's length makes libcurl end the transfer with an
// error, which post_json still turns into an answer because the head is already recorded.
size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  size_t len = size * count;
  std::string_view line(data, len);
  if (line == "\r\n" || line == "\n") {
    long code = 0;
    t->lib->easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &code);
    if (code >= 200) {  // interim 1xx heads are followed by the real one
      t->head_done = true;
      t->status = code;
      t->head_time = Clock::now();
      // Nothing more is wanted from an answer whose body is not read.
      if (!t->read_body || code < 200 || code > 299) return 0;
    }
  }
  return len;
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  t->body.append(data, size * count);
  return size * count;
}

// An object member of the wanted kind, or nullptr.
const json* member(const json& value, const char* key) {
  if (!value.is_object()) return nullptr;
  auto it = value.find(key);
  return it == value.end() ? nullptr : &*it;
}

// The pointer leads into `value` and is valid only while that object lives, so callers copy the
// string into what they return. A missing member and one of another type both give nullptr.
const std::string* string_member(const json& value, const char* key) {
  const json* m = member(value, key);
  return m != nullptr && m->is_string() ? m->get_ptr<const std::string*>() : nullptr;
}

// Compact JSON with the members in ascending key order (nlohmann's object is a sorted map);
// nullopt when a text is not UTF-8 and so cannot be a JSON string.
std::optional<std::string> body_of(const json& object) {
  // dump() throws on text that is not UTF-8, so strings are checked first. Only direct members are
  // looked at, which suffices for the flat objects built in this file; a nested string would not
  // be checked.
  for (const auto& [key, value] : object.items()) {
    if (value.is_string() && !detail::is_utf8(value.get_ref<const std::string&>()))
      return std::nullopt;
  }
  return object.dump();
}

// A body that cannot be encoded is reported as unreachable, the same as a request that could not
// be sent, since nothing has left the process in either case.
std::expected<json, NetFailure> post_and_read(SigninHttpClient& client, std::string_view path,
                                              const json& body,
                                              const std::vector<HeaderField>& headers = {}) {
  auto text = body_of(body);
  if (!text) return std::unexpected(NetFailure::unreachable);
  auto answer = client.post_json(path, *text, headers);
  if (!answer) return std::unexpected(answer.error());
  return read_json_reply(*answer);
}

}  // namespace

std::string_view net_failure_name(NetFailure failure) {
  switch (failure) {
    case NetFailure::refused:
      return "refused";
    case NetFailure::unreachable:
      return "unreachable";
    case NetFailure::bad_response:
      return "bad response";
  }
  return "unknown";
}

// The transfer handles are made at the first request, so that a process that never sends
// one never loads the HTTP library.
struct SigninHttpClient::Impl {
  HttpClientSettings settings;
  const HttpLibrary* lib = nullptr;
  CURL* easy = nullptr;
  CURLM* multi = nullptr;
  ~Impl() {
    if (multi != nullptr) lib->multi_cleanup(multi);
    if (easy != nullptr) lib->easy_cleanup(easy);
  }

  // The handles with the client's settings; false when the library cannot be loaded or
  // refuses them (the request is then unreachable, and so is every later one).
  bool ready() {
    // Later requests take this early return and reuse the handles, which also lets libcurl keep
    // connections open between them.
    if (easy != nullptr && multi != nullptr) return true;
    if (lib != nullptr) return false;  // tried before and failed
    auto loaded = detail::http_library();
    if (!loaded) return false;
    lib = *loaded;
    easy = lib->easy_init();
    multi = lib->multi_init();
    if (easy == nullptr || multi == nullptr) return false;
    bool ok = lib->easy_setopt(easy, CURLOPT_NOSIGNAL, 1L) == CURLE_OK;
    if (settings.connect_timeout) {
      ok = ok && lib->easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS,
                                  static_cast<long>(settings.connect_timeout->count())) == CURLE_OK;
    }
    if (settings.user_agent) {
      ok =
          ok && lib->easy_setopt(easy, CURLOPT_USERAGENT, settings.user_agent->c_str()) == CURLE_OK;
    }
    // Dropping the multi handle is what records the failure: the next call finds lib set but multi
    // null and returns false. The easy handle is left for the destructor.
    if (!ok) {
      lib->multi_cleanup(multi);
      multi = nullptr;
    }
    return ok;
  }
};

SigninHttpClient::SigninHttpClient(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// Moving hands over impl_ and leaves the source without one. A moved-from client may only be
// destroyed or assigned to, since settings() and post_json dereference impl_ unchecked.
SigninHttpClient::SigninHttpClient(SigninHttpClient&&) noexcept = default;
SigninHttpClient& SigninHttpClient::operator=(SigninHttpClient&&) noexcept = default;
SigninHttpClient::~SigninHttpClient() = default;

const HttpClientSettings& SigninHttpClient::settings() const {
  return impl_->settings;
}

std::optional<SigninHttpClient> SigninHttpClient::build(HttpClientSettings settings) {
  // The one setting the library would refuse when the handles are made.
  if (settings.connect_timeout && settings.connect_timeout->count() < 0) return std::nullopt;
  auto impl = std::make_unique<Impl>();
  impl->settings = std::move(settings);
  return SigninHttpClient(std::move(impl));
}

SigninHttpClient signin_http_client() {
  using namespace std::chrono_literals;
  if (auto client = SigninHttpClient::build({4s, 8s, std::string(kUserAgent)})) {
    return std::move(*client);
  }
  if (auto plain = SigninHttpClient::build({std::nullopt, 30s, std::nullopt})) {
    return std::move(*plain);
  }
  std::fputs("internal error: no HTTP client could be built for sign-in\n", stderr);
  std::abort();
}

// Returns an answer for any final status once a head has arrived, even when the body was cut
// short; body_complete tells the two apart. An error means that no final head was seen, or that
// the request was never started. With read_body false the transfer ends at the head and the body
// stays empty.
std::expected<HttpAnswer, NetFailure> SigninHttpClient::post_json(
    std::string_view path, std::string_view body, const std::vector<HeaderField>& headers,
    bool read_body) {
  for (const auto& h : headers) {
    if (h.name.empty() || !is_header_safe(h.name) || !is_header_safe(h.value))
      return std::unexpected(NetFailure::unreachable);
  }
  if (!impl_->ready()) return std::unexpected(NetFailure::unreachable);
  const HttpLibrary& lib = *impl_->lib;
  Slist list(lib);
  // "Expect:" with no value removes the header libcurl may add by itself to larger posts, so the
  // body is sent without first waiting for a 100 Continue.
  if (!list.append("Content-Type: application/json") || !list.append("Expect:"))
    return std::unexpected(NetFailure::unreachable);
  for (const auto& h : headers) {
    if (!list.append(h.name + ": " + h.value)) return std::unexpected(NetFailure::unreachable);
  }

  std::string url = std::string(signin_api_origin()) + std::string(path);
  // libcurl does not copy CURLOPT_POSTFIELDS, so this string must outlive the transfer. The copy
  // also gives the string_view's bytes an owner for that time, and the size is set explicitly
  // rather than found by strlen.
  std::string payload(body);
  Transfer t;
  t.lib = &lib;
  t.easy = impl_->easy;
  t.read_body = read_body;
  CURL* e = impl_->easy;
  bool ok = lib.easy_setopt(e, CURLOPT_URL, url.c_str()) == CURLE_OK &&
            lib.easy_setopt(e, CURLOPT_POST, 1L) == CURLE_OK &&
            lib.easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE,
                            static_cast<curl_off_t>(payload.size())) == CURLE_OK &&
            lib.easy_setopt(e, CURLOPT_POSTFIELDS, payload.c_str()) == CURLE_OK &&
            lib.easy_setopt(e, CURLOPT_HTTPHEADER, list.get()) == CURLE_OK &&
            lib.easy_setopt(e, CURLOPT_HEADERFUNCTION, &on_header) == CURLE_OK &&
            lib.easy_setopt(e, CURLOPT_HEADERDATA, &t) == CURLE_OK &&
            lib.easy_setopt(e, CURLOPT_WRITEFUNCTION, &on_body) == CURLE_OK &&
            lib.easy_setopt(e, CURLOPT_WRITEDATA, &t) == CURLE_OK;
  if (!ok || lib.multi_add_handle(impl_->multi, e) != CURLM_OK)
    return std::unexpected(NetFailure::unreachable);

  // Driven by hand rather than with one overall timeout: the limit applies until the head
  // has arrived and then afresh to reading the body.
  const auto total = impl_->settings.total_timeout;
  const auto start = Clock::now();
  bool finished = false;
  bool timed_out = false;
  CURLcode result = CURLE_OK;
  for (;;) {
    int running = 0;
    if (lib.multi_perform(impl_->multi, &running) != CURLM_OK) break;
    int queued = 0;
    // The queue is emptied before the exit test below, because the transfer's result code is only
    // delivered as a message here; multi_perform itself reports only how many transfers still run.
    while (CURLMsg* msg = lib.multi_info_read(impl_->multi, &queued)) {
      if (msg->msg == CURLMSG_DONE) {
        finished = true;
        result = msg->data.result;
      }
    }
    if (finished || running == 0) break;
    // With a total of 8 s, a head that arrives after 3 s moves the deadline from 8 s to 11 s after
    // the start. A whole request may therefore take almost twice the total.
    auto deadline = (t.head_done ? t.head_time : start) + total;
    auto now = Clock::now();
    if (now >= deadline) {
      timed_out = true;
      break;
    }
    // The cast rounds down, so 1 ms is added: with 0.4 ms left the wait is 1 ms rather than 0,
    // which would spin. The cap of 200 ms makes the loop look at the clock again at least that
    // often while waiting, and keeps the value within int.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count() + 1;
    lib.multi_poll(impl_->multi, nullptr, 0, static_cast<int>(std::min<long long>(left, 200)),
                   nullptr);
  }
  // The easy handle must leave the multi handle on each way out of the loop, timeouts included, or
  // the next request could not add it again.
  lib.multi_remove_handle(impl_->multi, e);
  // The handle outlives this call; nothing in it may point at our locals afterwards.
  lib.easy_setopt(e, CURLOPT_HTTPHEADER, nullptr);
  lib.easy_setopt(e, CURLOPT_POSTFIELDS, nullptr);
  lib.easy_setopt(e, CURLOPT_HEADERDATA, nullptr);
  lib.easy_setopt(e, CURLOPT_WRITEDATA, nullptr);

  if (!t.head_done) return std::unexpected(NetFailure::unreachable);
  HttpAnswer answer;
  answer.status = t.status;
  answer.body = std::move(t.body);
  // A body that timed out or broke off keeps its status but is marked incomplete, so that part of
  // a JSON text is not taken for the whole.
  answer.body_complete = finished && !timed_out && result == CURLE_OK;
  return answer;
}

// The status is judged before completeness, because post_json stops at the head of any answer
// outside 200 to 299 and leaves it incomplete. A 401 thus gives refused and a 500 gives
// unreachable, where the reverse order would call both a bad response. Parsing runs with
// exceptions off and yields a discarded value on malformed text.
std::expected<json, NetFailure> read_json_reply(const HttpAnswer& answer) {
  if (answer.status == 401 || answer.status == 403) return std::unexpected(NetFailure::refused);
  if (answer.status < 200 || answer.status > 299) return std::unexpected(NetFailure::unreachable);
  if (!answer.body_complete) return std::unexpected(NetFailure::bad_response);
  json value = json::parse(answer.body, nullptr, false);
  if (value.is_discarded()) return std::unexpected(NetFailure::bad_response);
  return value;
}

// An access token with a control character fails the header check in post_json and comes back as
// unreachable without being sent. A ticket of 15 bytes is a bad response; one of 16 is accepted.
std::expected<std::string, NetFailure> mint_ticket(SigninHttpClient& client,
                                                   std::string_view access_token) {
  std::vector<HeaderField> headers{{"Authorization", "Bearer " + std::string(access_token)}};
  auto reply = post_and_read(client, "/api/sso/ticket", json{{"panel", "zelu-desktop"}}, headers);
  if (!reply) return std::unexpected(reply.error());
  const std::string* ticket = string_member(*reply, "ticket");
  if (ticket == nullptr || ticket->size() < 16) return std::unexpected(NetFailure::bad_response);
  return *ticket;
}

// The session is all or nothing: user.id must be a non-empty string, and token and refreshToken
// must be strings, though their contents are not checked here.
std::expected<ClientSession, NetFailure> redeem_ticket(SigninHttpClient& client,
                                                       std::string_view ticket) {
  auto reply = post_and_read(client, "/api/sso/client-session", json{{"ticket", ticket}});
  if (!reply) return std::unexpected(reply.error());
  const json* user = member(*reply, "user");
  if (user == nullptr || !user->is_object()) return std::unexpected(NetFailure::bad_response);
  const std::string* id = string_member(*user, "id");
  if (id == nullptr || id->empty()) return std::unexpected(NetFailure::bad_response);
  const std::string* token = string_member(*reply, "token");
  if (token == nullptr) return std::unexpected(NetFailure::bad_response);
  const std::string* refresh = string_member(*reply, "refreshToken");
  if (refresh == nullptr) return std::unexpected(NetFailure::bad_response);
  return ClientSession{*id, *token, *refresh};
}

std::expected<SessionTokens, NetFailure> refresh_session(SigninHttpClient& client,
                                                         std::string_view refresh_token) {
  auto reply = post_and_read(client, "/api/auth/refresh", json{{"refreshToken", refresh_token}});
  if (!reply) return std::unexpected(reply.error());
  const std::string* token = string_member(*reply, "token");
  if (token == nullptr) return std::unexpected(NetFailure::bad_response);
  const std::string* refresh = string_member(*reply, "refreshToken");
  if (refresh == nullptr) return std::unexpected(NetFailure::bad_response);
  return SessionTokens{*token, *refresh};
}

// Returns nothing, so a caller cannot tell whether the server received the request. The call still
// blocks until the answer's head arrives or the time limit passes.
void logout_everywhere(SigninHttpClient& client, std::string_view refresh_token) {
  auto body = body_of(json{{"everywhere", true}, {"refreshToken", refresh_token}});
  if (!body) return;
  // Fire and forget: the outcome changes nothing for the caller.
  (void)client.post_json("/api/auth/logout", *body, {}, false);
}

}  // namespace kavro::signin
