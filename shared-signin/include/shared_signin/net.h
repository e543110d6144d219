// Client of the web origin's sign-in API over HTTPS. Requests block the calling thread.
// Tokens, tickets and the Authorization header are never logged or shown.
#pragma once

#include <chrono>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace kavro::signin {

enum class NetFailure {
  refused,       // the origin answered 401 or 403
  unreachable,   // not built or not sent, or any other status outside 2xx
  bad_response,  // a 2xx answer whose body was unreadable, not JSON or lacked a field
};

std::string_view net_failure_name(NetFailure failure);

struct HttpClientSettings {
  std::optional<std::chrono::milliseconds> connect_timeout;
  // Allowed until the answer's head has arrived, and again for reading the body.
  std::chrono::milliseconds total_timeout{0};
  std::optional<std::string> user_agent;
};

struct HeaderField {
  std::string name;
  std::string value;
};

// What came back from the origin for one request.
struct HttpAnswer {
  long status = 0;
  std::string body;
  bool body_complete = false;  // false: reading the body failed or timed out
};

// One per sign-in context; owns its own transfer handles and shares nothing with other
// clients. Move-only; use it from one thread at a time.
class SigninHttpClient {
 public:
  // A client with exactly these settings; nullopt when the transfer library would refuse
  // them. The library itself is loaded by the first request of the process: when it cannot
  // be, that request and every later one are unreachable.
  static std::optional<SigninHttpClient> build(HttpClientSettings settings);

  SigninHttpClient(SigninHttpClient&&) noexcept;
  SigninHttpClient& operator=(SigninHttpClient&&) noexcept;
  ~SigninHttpClient();

  const HttpClientSettings& settings() const;

  // POSTs `body` (compact JSON, Content-Type application/json) to the origin followed by
  // `path`. With `read_body` false the transfer ends once the answer's head has arrived.
  // Unreachable when the request cannot be built or sent before the total timeout, including
  // a header value holding a control character (checked before anything is sent).
  std::expected<HttpAnswer, NetFailure> post_json(std::string_view path, std::string_view body,
                                                  const std::vector<HeaderField>& headers,
                                                  bool read_body = true);

 private:
  struct Impl;
  explicit SigninHttpClient(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// 4 s to connect, 8 s in all, User-Agent "KavroDesktop-Signin/0.1.0"; when that cannot be
// built, a plain client with 30 s in all. TLS verification is always the library default.
SigninHttpClient signin_http_client();

// 401/403: refused; 2xx: the body as JSON or bad response; anything else: unreachable.
std::expected<nlohmann::json, NetFailure> read_json_reply(const HttpAnswer& answer);

struct ClientSession {
  std::string user_id;
  std::string access_token;
  std::string refresh_token;
};

struct SessionTokens {
  std::string access_token;
  std::string refresh_token;
};

// POST /api/sso/ticket with the page's access token as the bearer; the ticket (16+ bytes).
std::expected<std::string, NetFailure> mint_ticket(SigninHttpClient& client,
                                                   std::string_view access_token);
// POST /api/sso/client-session; user.id (non-empty), token and refreshToken.
std::expected<ClientSession, NetFailure> redeem_ticket(SigninHttpClient& client,
                                                       std::string_view ticket);
// POST /api/auth/refresh; the new access token and refresh token.
std::expected<SessionTokens, NetFailure> refresh_session(SigninHttpClient& client,
                                                         std::string_view refresh_token);
// POST /api/auth/logout with everywhere true. The answer and any failure are dropped.
void logout_everywhere(SigninHttpClient& client, std::string_view refresh_token);

}  // namespace kavro::signin
