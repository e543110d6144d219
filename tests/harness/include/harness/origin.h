// Test-side client of the harness web origin (tests/harness/origin), for tests that run
// inside tests/harness/sandbox. Every call talks to the origin's control endpoint over the
// sandbox's real HTTPS (https://panel.kavro.test/__control/...). Failures throw (test code
// only), so a broken harness fails the test loudly.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace harness {

struct RecordedRequest {
  std::string method;
  std::string host;                            // the Host header, without port
  std::string path;                            // path only
  std::string query;                           // without '?', empty when none
  std::map<std::string, std::string> headers;  // names lower-cased
  std::string body;
  double time = 0;  // arrival, seconds since the Unix epoch by the origin's clock
};

struct ScriptedAnswer {
  int status = 200;
  std::string body;  // sent as is
  std::string content_type = "application/json";
  int delay_ms = 0;
  std::map<std::string, std::string> headers;
  int times = -1;    // how many requests it answers; -1: until reset
  std::string host;  // answer only requests to this host; empty: any host
};

// Forgets scripted answers, registered pages, recorded requests and reports.
void reset_origin();
// Answers `method` requests to `path` (any host unless `answer.host` is set; method "*": any
// method) with `answer`, until reset or until its `times` are used up. Of the answers scripted
// for a request, those with a count answer first, in the order they were scripted; after them
// the most recently scripted unlimited one (so scripting again replaces an unlimited answer).
void script_answer(const std::string& method, const std::string& path,
                   const ScriptedAnswer& answer);
// Serves `body` at https://<host><path> (path without query) until reset.
void put_page(const std::string& host, const std::string& path, const std::string& body,
              const std::string& content_type = "text/html; charset=utf-8",
              const std::map<std::string, std::string>& headers = {});
// Requests received so far, in order (control requests excluded).
std::vector<RecordedRequest> requests();
// Bodies POSTed by pages to /report, parsed as JSON, in order.
std::vector<nlohmann::json> reports();
// Waits until a report satisfies `pred` (or the time runs out: nullopt).
std::optional<nlohmann::json> wait_for_report(
    const std::function<bool(const nlohmann::json&)>& pred,
    std::chrono::milliseconds timeout = std::chrono::seconds(10));
// Waits until a recorded request satisfies `pred` (or the time runs out: nullopt).
std::optional<RecordedRequest> wait_for_request(
    const std::function<bool(const RecordedRequest&)>& pred,
    std::chrono::milliseconds timeout = std::chrono::seconds(10));

}  // namespace harness
