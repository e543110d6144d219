// The web-platform-tests URL cases, read at run time from the shared test data.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "weburl/url.h"
#include "wpt_data.h"

namespace weburl {
namespace {

using nlohmann::json;

// The getters of the URL API, computed from our value type.
struct Getters {
  // Plain strings, as in the URL API, so a missing part and an empty one look alike here. The port
  // is decimal text, and the protocol, search and hash carry their punctuation.
  std::string href, protocol, username, password, host, hostname, port, pathname, search, hash,
      origin;
};

// Takes the parts from the parsed value and adds the punctuation that the API's getters include,
// so that the results compare directly with the strings in the test data.
Getters getters_of(const Url& url) {
  Getters g;
  g.href = url.href();
  g.protocol = std::string(url.scheme()) + ":";
  g.username = url.username();
  g.password = url.password();
  // A URL without a host reads as an empty hostname, the same as one whose host is empty.
  g.hostname = url.host().value_or("");
  g.port = url.port() ? std::to_string(*url.port()) : "";
  // Needs hostname and port to be filled in already. With hostname "example.com" and port "8080"
  // this gives "example.com:8080"; without a port no colon is added.
  g.host = g.port.empty() ? g.hostname : g.hostname + ":" + g.port;
  g.pathname = url.path();
  // A query that is present but empty gives "" and not a lone "?", as the URL Standard's getter
  // does. The fragment below follows the same rule with "#".
  g.search = url.query() && !url.query()->empty() ? "?" + *url.query() : "";
  g.hash = url.fragment() && !url.fragment()->empty() ? "#" + *url.fragment() : "";
  g.origin = url.origin();
  return g;
}

// dump() without an indent writes the whole case on one line, which keeps one line per problem in
// the final report.
std::string describe(const json& test) {
  return test.dump();
}

// Adds every object in the file either to `passed` or to `problems`, exactly once. The results
// leave through references because ASSERT_TRUE can only be used in a function returning void. When
// it fails it returns from here alone, so the calling test still goes on to its next file.
void run_url_cases(const char* file, int& passed, std::vector<std::string>& problems) {
  const auto data = testing::load_wpt_json(file);
  ASSERT_TRUE(data) << "cannot read " << file << " (is KAVRO_SHARED_DIR set?)";
  for (const json& test : *data) {
    // The array also holds plain strings, which are remarks between the cases; they count neither
    // as passed nor as failed.
    if (!test.is_object()) continue;
    const std::string input = test.at("input");
    std::optional<Url> url;
    // A null base means that the input must stand alone. at() throws when the key is missing, so a
    // malformed case is not mistaken for one without a base.
    if (test.at("base").is_null()) {
      url = parse(input);
    } else {
      const auto base = parse(test.at("base").get<std::string>());
      // Reported even when the case expects failure, since the input itself has not been tried yet
      // and a broken base would otherwise pass for the expected result.
      if (!base) {
        problems.push_back("base does not parse: " + describe(test));
        continue;
      }
      url = parse(input, *base);
    }
    // Cases that should parse may leave this key out, hence the default of false.
    if (test.value("failure", false)) {
      if (url) {
        problems.push_back("parsed, expected failure: " + describe(test) + " -> " + url->href());
      } else {
        ++passed;
      }
      continue;
    }
    if (!url) {
      problems.push_back("failed: " + describe(test));
      continue;
    }
    const Getters got = getters_of(*url);
    // The names serve both as keys into the test case and as labels in the report. The pointers
    // refer to `got`, which lives until the end of this iteration.
    const std::pair<const char*, const std::string*> fields[] = {
        {"href", &got.href},         {"protocol", &got.protocol}, {"username", &got.username},
        {"password", &got.password}, {"host", &got.host},         {"hostname", &got.hostname},
        {"port", &got.port},         {"pathname", &got.pathname}, {"search", &got.search},
        {"hash", &got.hash},         {"origin", &got.origin},
    };
    std::string wrong;
    for (const auto& [name, value] : fields) {
      // A case need not give every field. One without "origin", for example, is judged on the
      // fields it does have.
      if (!test.contains(name)) continue;
      const std::string expected = test.at(name);
      if (expected != *value) {
        // Mismatches pile up, so one case yields one problem listing all its wrong fields. Dumping
        // the values as JSON quotes them and escapes control characters, which keeps an empty
        // value visible: an empty port where 8080 was expected reads port="" (want "8080").
        wrong += std::string(" ") + name + "=" + json(*value).dump() + " (want " +
                 json(expected).dump() + ")";
      }
    }
    if (wrong.empty()) {
      ++passed;
    } else {
      problems.push_back("input " + json(input).dump() + " base " + test.at("base").dump() + ":" +
                         wrong);
    }
  }
}

// Ends each line with a newline, the last one too; an empty list gives an empty string.
std::string join(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& line : lines) out += line + "\n";
  return out;
}

// Gathers the problems of both files before judging, so one run shows every mismatch. A file that
// cannot be read adds no problem, but the assertion in run_url_cases has already marked the test
// as failed.
TEST(WptUrl, EveryParserCasePasses) {
  int passed = 0;
  std::vector<std::string> problems;
  run_url_cases("url/resources/urltestdata.json", passed, problems);
  run_url_cases("url/resources/urltestdata-javascript-only.json", passed, problems);
  std::printf("URL parser cases: %d passed, %zu failed\n", passed, problems.size());
  EXPECT_TRUE(problems.empty()) << join(problems);
}

// ICU 72 implements UTS #46 for Unicode 15.0; the data follows a newer Unicode. These host
// inputs hold a code point whose IDNA status changed since, so ICU 72 cannot give the data's
// answer. Each must still differ from the data, so the table cannot go stale.
enum class Change {
  kSharpS,
  kCjkCompatibility,
  kCaseFolded,
  kIgnored,
  kNewCjk,
};

// Supplies the text for the report; the value chosen in a table row has no effect on whether a
// case passes. A new enumerator needs its own case here, or its message will be empty.
std::string_view reason(Change change) {
  switch (change) {
    case Change::kSharpS:
      return "Unicode 15.1: capital sharp s maps to U+00DF; ICU 72 maps it to \"ss\"";
    case Change::kCjkCompatibility:
      return "Unicode 15.1: five CJK compatibility ideographs became mapped; ICU 72 disallows them";
    case Change::kCaseFolded:
      return "Unicode 16.0: capitals (Georgian U+10A0.., U+04C0, U+2132, U+2183) map to small "
             "letters; ICU 72 disallows them";
    case Change::kIgnored:
      return "Unicode 16.0: fillers and format characters (U+115F, U+1160, U+FFA0, U+17B4, U+180E, "
             "U+1D175, U+206B) are ignored; ICU 72 disallows them";
    case Change::kNewCjk:
      return "Unicode 17.0: CJK Extension J, unassigned in ICU 72";
  }
  // Reached only by a value that is none of the enumerators. Leaving out a default label lets
  // compilers warn when an enumerator has no case.
  return "";
}

struct UnicodeDifference {
  // Must equal the "input" string of the test data byte for byte, after JSON decoding. It views a
  // string literal, so nothing has to own it.
  std::string_view input;  // UTF-8
  Change change;
};

// Adjacent literals are joined into one string. Some of the splits are essential: a hex escape
// swallows every hex digit that follows it, so "\xA6" "1." is one byte and two characters, while
// "\xA61." would be an escape too large for a char. Spelling variants need a row each, as the
// first two show, which differ only in ".de" and ".DE".
constexpr UnicodeDifference kUnicodeDifferences[] = {
    {"FA\xE1\xBA\x9E"
     ".de",
     Change::kSharpS},
    {"FA\xE1\xBA\x9E"
     ".DE",
     Change::kSharpS},
    {"\xEF\xA5\x91"
     "\xF0\xAF\xA1\xA8"
     "\xF0\xAF\xA1\xB4"
     "\xF0\xAF\xA4\x9F"
     "\xF0\xAF\xA5\x9F"
     "\xF0\xAF\xA6\xBF",
     Change::kCjkCompatibility},
    {"=\xCC\xB8"
     "\xE1\xA2\x99"
     ">\xCC\xB8"
     ".\xE1\x84\x89"
     "\xE1\x85\xA9"
     "\xE1\x86\xBE"
     "-\xE1\xA1\xB4"
     "\xE1\x82\xA0",
     Change::kCaseFolded},
    {"\xE2\x89\xA0"
     "\xE1\xA2\x99"
     "\xE2\x89\xAF"
     ".\xEC\x86\xA3"
     "-\xE1\xA1\xB4"
     "\xE1\x82\xA0",
     Change::kCaseFolded},
    {"\xF0\x9E\xA4\xA5"
     "\xF3\xA0\x85\xAE"
     "\xEF\xBC\x8E"
     "\xE1\xA1\x84"
     "\xE1\x82\xAE",
     Change::kCaseFolded},
    {"\xF0\x9E\xA4\xA5"
     "\xF3\xA0\x85\xAE"
     ".\xE1\xA1\x84"
     "\xE1\x82\xAE",
     Change::kCaseFolded},
    {"\xF0\x9E\xA4\x83"
     "\xF3\xA0\x85\xAE"
     ".\xE1\xA1\x84"
     "\xE1\x82\xAE",
     Change::kCaseFolded},
    {"\xF0\x9E\xA4\x83"
     ".\xE1\xA1\x84"
     "\xE1\x82\xAE",
     Change::kCaseFolded},
    {"\xF0\x9E\xA4\x83"
     "\xF3\xA0\x85\xAE"
     "\xEF\xBC\x8E"
     "\xE1\xA1\x84"
     "\xE1\x82\xAE",
     Change::kCaseFolded},
    {"\xF0\x9E\xA4\xA5"
     ".\xE1\xA1\x84"
     "\xE1\x82\xAE",
     Change::kCaseFolded},
    {"\xC3\x9F"
     "\xEF\xBD\xA1"
     "\xF0\x90\x8B\xB3"
     "\xE1\x82\xAC"
     "\xE0\xBE\xB8",
     Change::kCaseFolded},
    {"\xC3\x9F"
     "\xE3\x80\x82"
     "\xF0\x90\x8B\xB3"
     "\xE1\x82\xAC"
     "\xE0\xBE\xB8",
     Change::kCaseFolded},
    {"SS\xE3\x80\x82"
     "\xF0\x90\x8B\xB3"
     "\xE1\x82\xAC"
     "\xE0\xBE\xB8",
     Change::kCaseFolded},
    {"Ss\xE3\x80\x82"
     "\xF0\x90\x8B\xB3"
     "\xE1\x82\xAC"
     "\xE0\xBE\xB8",
     Change::kCaseFolded},
    {"SS.\xF0\x90\x8B\xB3"
     "\xE1\x82\xAC"
     "\xE0\xBE\xB8",
     Change::kCaseFolded},
    {"Ss.\xF0\x90\x8B\xB3"
     "\xE1\x82\xAC"
     "\xE0\xBE\xB8",
     Change::kCaseFolded},
    {"SS\xEF\xBD\xA1"
     "\xF0\x90\x8B\xB3"
     "\xE1\x82\xAC"
     "\xE0\xBE\xB8",
     Change::kCaseFolded},
    {"Ss\xEF\xBD\xA1"
     "\xF0\x90\x8B\xB3"
     "\xE1\x82\xAC"
     "\xE0\xBE\xB8",
     Change::kCaseFolded},
    {"\xE1\x82\xBA"
     "\xF0\x90\x8B\xB8"
     "\xF3\xA0\x84\x84"
     "\xE3\x80\x82"
     "\xF0\x9D\x9F\x9D"
     "\xED\x9F\xB6"
     "\xE1\x80\xBA",
     Change::kCaseFolded},
    {"\xE1\x82\xBA"
     "\xF0\x90\x8B\xB8"
     "\xF3\xA0\x84\x84"
     "\xE3\x80\x82"
     "5\xED\x9F\xB6"
     "\xE1\x80\xBA",
     Change::kCaseFolded},
    {"\xE1\x82\xBA"
     "\xF0\x90\x8B\xB8"
     ".5\xED\x9F\xB6"
     "\xE1\x80\xBA",
     Change::kCaseFolded},
    {"\xEA\xA1\x86"
     "\xE3\x80\x82"
     "\xE2\x86\x83"
     "\xE0\xBE\xB5"
     "\xEB\x86\xAE"
     "-",
     Change::kCaseFolded},
    {"\xEA\xA1\x86"
     "\xE3\x80\x82"
     "\xE2\x86\x83"
     "\xE0\xBE\xB5"
     "\xE1\x84\x82"
     "\xE1\x85\xAA"
     "\xE1\x87\x81"
     "-",
     Change::kCaseFolded},
    {"\xE2\x84\xB2"
     "\xE1\x9F\x92"
     ".=\xCC\xB8",
     Change::kCaseFolded},
    {"\xE2\x84\xB2"
     "\xE1\x9F\x92"
     ".\xE2\x89\xA0",
     Change::kCaseFolded},
    {"\xEA\xA7\x90"
     "\xD3\x80"
     "\xE1\xAE\xAA"
     "\xE0\xA3\xB6"
     "\xEF\xBC\x8E"
     "\xEB\x88\xB5",
     Change::kCaseFolded},
    {"\xEA\xA7\x90"
     "\xD3\x80"
     "\xE1\xAE\xAA"
     "\xE0\xA3\xB6"
     "\xEF\xBC\x8E"
     "\xE1\x84\x82"
     "\xE1\x85\xAF"
     "\xE1\x86\xBC",
     Change::kCaseFolded},
    {"\xEA\xA7\x90"
     "\xD3\x80"
     "\xE1\xAE\xAA"
     "\xE0\xA3\xB6"
     ".\xEB\x88\xB5",
     Change::kCaseFolded},
    {"\xEA\xA7\x90"
     "\xD3\x80"
     "\xE1\xAE\xAA"
     "\xE0\xA3\xB6"
     ".\xE1\x84\x82"
     "\xE1\x85\xAF"
     "\xE1\x86\xBC",
     Change::kCaseFolded},
    {"\xE3\x80\x82"
     "\xE3\x80\x82"
     "\xE1\x82\xA3"
     "\xE2\x89\xAF",
     Change::kCaseFolded},
    {"\xE3\x80\x82"
     "\xE3\x80\x82"
     "\xE1\x82\xA3"
     ">\xCC\xB8",
     Change::kCaseFolded},
    {"\xDA\xB9"
     "\xEF\xBC\x8E"
     "\xE1\xA1\xB3"
     "\xE1\x85\x9F",
     Change::kIgnored},
    {"\xDA\xB9"
     ".\xE1\xA1\xB3"
     "\xE1\x85\x9F",
     Change::kIgnored},
    {"SS\xEA\xAB\xB6"
     "\xE1\xA2\xA5"
     ".\xE2\x8A\xB6"
     "\xE1\x83\x81"
     "\xE1\x82\xB6",
     Change::kCaseFolded},
    {"Ss\xEA\xAB\xB6"
     "\xE1\xA2\xA5"
     ".\xE2\x8A\xB6"
     "\xE1\x83\x81"
     "\xE2\xB4\x96",
     Change::kCaseFolded},
    {"\xE1\x82\xBA"
     ".\xCE\xA3",
     Change::kCaseFolded},
    {"\xE1\x82\xBA"
     ".\xCF\x82",
     Change::kCaseFolded},
    {"\xE1\x82\xBA"
     ".\xCF\x83",
     Change::kCaseFolded},
    {"\xE1\x82\xA1"
     "\xE7\x95\x9D"
     ".<\xCC\xB8",
     Change::kCaseFolded},
    {"\xE1\x82\xA1"
     "\xE7\x95\x9D"
     ".\xE2\x89\xAE",
     Change::kCaseFolded},
    {"\xF0\x9F\x95\xBC"
     "\xEF\xBC\x8E"
     "\xEF\xBE\xA0",
     Change::kIgnored},
    {"\xF0\x9F\x95\xBC"
     ".\xE1\x85\xA0",
     Change::kIgnored},
    {"\xCF\x82"
     "\xE1\x83\x85"
     "\xE3\x80\x82"
     "\xDD\x9A",
     Change::kCaseFolded},
    {"\xCE\xA3"
     "\xE1\x83\x85"
     "\xE3\x80\x82"
     "\xDD\x9A",
     Change::kCaseFolded},
    {"\xCE\xA3"
     "\xE1\x83\x85"
     ".\xDD\x9A",
     Change::kCaseFolded},
    {"\xF0\x90\xA9\x97"
     ".\xE1\x82\xA9"
     "\xE1\x82\xB5",
     Change::kCaseFolded},
    {"\xF0\x90\xA9\x97"
     ".\xE1\x82\xA9"
     "\xE2\xB4\x95",
     Change::kCaseFolded},
    {"\xF0\xB2\xA4\xB1"
     "20.\xE9\x9F\xB3"
     ".\xEA\xA1\xA6"
     "1.",
     Change::kNewCjk},
    {"\xE1\x82\xB5"
     "\xE3\x80\x82"
     "\xDB\xB0"
     "\xE2\x89\xAE"
     "\xC3\x9F"
     "\xDD\x85",
     Change::kCaseFolded},
    {"\xE1\x82\xB5"
     "\xE3\x80\x82"
     "\xDB\xB0"
     "<\xCC\xB8"
     "\xC3\x9F"
     "\xDD\x85",
     Change::kCaseFolded},
    {"\xE1\x82\xB5"
     "\xE3\x80\x82"
     "\xDB\xB0"
     "\xE2\x89\xAE"
     "SS\xDD\x85",
     Change::kCaseFolded},
    {"\xE1\x82\xB5"
     "\xE3\x80\x82"
     "\xDB\xB0"
     "<\xCC\xB8"
     "SS\xDD\x85",
     Change::kCaseFolded},
    {"\xE1\x82\xB5"
     "\xE3\x80\x82"
     "\xDB\xB0"
     "\xE2\x89\xAE"
     "Ss\xDD\x85",
     Change::kCaseFolded},
    {"\xE1\x82\xB5"
     "\xE3\x80\x82"
     "\xDB\xB0"
     "<\xCC\xB8"
     "Ss\xDD\x85",
     Change::kCaseFolded},
    {"\xE1\x82\xB5"
     ".\xDB\xB0"
     "<\xCC\xB8"
     "SS\xDD\x85",
     Change::kCaseFolded},
    {"\xE1\x82\xB5"
     ".\xDB\xB0"
     "\xE2\x89\xAE"
     "SS\xDD\x85",
     Change::kCaseFolded},
    {"\xE1\x82\xB5"
     ".\xDB\xB0"
     "\xE2\x89\xAE"
     "Ss\xDD\x85",
     Change::kCaseFolded},
    {"\xE1\x82\xB5"
     ".\xDB\xB0"
     "<\xCC\xB8"
     "Ss\xDD\x85",
     Change::kCaseFolded},
    {"\xF0\xB2\xAE\x9A"
     "9\xEA\x8D\xA9"
     "\xE1\x9F\x93"
     ".ss",
     Change::kNewCjk},
    {"\xF0\xB2\xAE\x9A"
     "9\xEA\x8D\xA9"
     "\xE1\x9F\x93"
     ".SS",
     Change::kNewCjk},
    {"\xE1\x82\xB6"
     "\xCD\xA6"
     ".",
     Change::kCaseFolded},
    {"\xE0\xA2\xBB"
     ".\xE1\x82\xA3"
     "\xF0\x9E\x80\x92",
     Change::kCaseFolded},
    {"\xE6\x94\x8C"
     "\xEA\xAF\xAD"
     ".\xE1\xA2\x96"
     "-\xE1\x82\xB8",
     Change::kCaseFolded},
    {"\xF0\x9F\x82\xB4"
     "\xE1\x82\xAB"
     ".\xE2\x89\xAE",
     Change::kCaseFolded},
    {"\xF0\x9F\x82\xB4"
     "\xE1\x82\xAB"
     ".<\xCC\xB8",
     Change::kCaseFolded},
    {"\xF0\x9D\x85\xB5"
     "\xE3\x80\x82"
     "9\xF0\x9E\x80\x88"
     "\xE4\xAC\xBA"
     "1.",
     Change::kIgnored},
    {"\xE1\x9E\xB4"
     ".\xEC\xAE\x87"
     "-",
     Change::kIgnored},
    {"\xE1\x9E\xB4"
     ".\xE1\x84\x8D"
     "\xE1\x85\xB0"
     "\xE1\x86\xAE"
     "-",
     Change::kIgnored},
    {"\xE1\x83\x81"
     "\xE1\x82\xB1"
     "6\xCC\x98"
     "\xE3\x80\x82"
     "\xC3\x9F"
     "\xE1\xAC\x83",
     Change::kCaseFolded},
    {"\xE1\x83\x81"
     "\xE1\x82\xB1"
     "6\xCC\x98"
     "\xE3\x80\x82"
     "SS\xE1\xAC\x83",
     Change::kCaseFolded},
    {"\xE1\x83\x81"
     "\xE2\xB4\x91"
     "6\xCC\x98"
     "\xE3\x80\x82"
     "Ss\xE1\xAC\x83",
     Change::kCaseFolded},
    {"\xE1\x83\x81"
     "\xE1\x82\xB1"
     "6\xCC\x98"
     ".SS\xE1\xAC\x83",
     Change::kCaseFolded},
    {"\xE1\x83\x81"
     "\xE2\xB4\x91"
     "6\xCC\x98"
     ".Ss\xE1\xAC\x83",
     Change::kCaseFolded},
    {"look\xE1\xA0\x8E"
     "out.net",
     Change::kIgnored},
    {"look\xE2\x81\xAB"
     "out.net",
     Change::kIgnored},
    {"\xD3\x80"
     ".com",
     Change::kCaseFolded},
    {"\xF0\xAF\xA1\xA8"
     ".com",
     Change::kCjkCompatibility},
    {"\xE2\x86\x83"
     ".com",
     Change::kCaseFolded},
    {"\xE1\xBA\x9E"
     ".com",
     Change::kSharpS},
    {"\xE1\xBA\x9E"
     ".foo.com",
     Change::kSharpS},
};

// Compares raw bytes, with no case folding or normalization, and returns the first match, or null
// for an input that is not listed. The pointer leads into the constant table and stays valid for
// the whole run.
const UnicodeDifference* unicode_difference(std::string_view input) {
  for (const auto& d : kUnicodeDifferences) {
    if (d.input == input) return &d;
  }
  return nullptr;
}

// Host tests run as "https://" + input + "/x", with the characters that would end the host
// percent-encoded first so the whole input reaches the host parser.
std::string host_test_address(std::string_view input) {
  std::string out = "https://";
  for (char c : input) {
    switch (c) {
      // A bare colon would end the host and start a port.
      case ':':
        out += "%3A";
        break;
      case '/':
        out += "%2F";
        break;
      case '?':
        out += "%3F";
        break;
      case '#':
        out += "%23";
        break;
      // In special schemes such as https, the URL parser treats a backslash like a slash.
      case '\\':
        out += "%5C";
        break;
      // The bytes of a multi-byte UTF-8 character are all 0x80 or above, so none of them can match
      // a case above and the character arrives whole.
      default:
        out.push_back(c);
    }
  }
  // The fixed path gives run_host_cases something to check: if part of the input ended up outside
  // the host, the path would no longer be just "/x".
  return out + "/x";
}

// Judges each case first and consults the table of known differences afterwards. An unlisted case
// goes to `passed` or `problems`. A listed one always raises `listed`, and is a problem as well if
// it matches the data.
void run_host_cases(const char* file, int& passed, int& listed,
                    std::vector<std::string>& problems) {
  const auto data = testing::load_wpt_json(file);
  ASSERT_TRUE(data) << "cannot read " << file;
  for (const json& test : *data) {
    if (!test.is_object()) continue;
    const std::string input = test.at("input");
    if (input.empty()) continue;
    const auto url = parse(host_test_address(input));
    std::string wrong;
    // A null output means that the host must be rejected.
    if (test.at("output").is_null()) {
      if (url) wrong = "parsed to " + url->href() + ", expected failure";
    } else {
      const std::string output = test.at("output");
      if (!url) {
        wrong = "failed, expected " + output;
      } else if (url->host() != output || url->path() != "/x" ||
                 url->href() != "https://" + output + "/x") {
        wrong = "gave " + url->href() + ", expected host " + output;
      }
    }
    // Comes after the comparison because it needs the outcome. For a listed input a mismatch of
    // any kind is the expected result and is only counted.
    if (const UnicodeDifference* known = unicode_difference(input)) {
      ++listed;
      // Appears, for instance, when the linked ICU has newer tables. Once its row is removed from
      // the table, the same case counts as an ordinary pass.
      if (wrong.empty()) {
        problems.push_back("listed case now passes (" + std::string(reason(known->change)) +
                           "): " + json(input).dump());
      }
      continue;
    }
    if (wrong.empty()) {
      ++passed;
    } else {
      // Both host files report into one list, so the file name tells their cases apart.
      problems.push_back(std::string(file) + " " + json(input).dump() + ": " + wrong);
    }
  }
}

// Runs both host files with shared counters. Listed differences do not fail the test, but a listed
// case that has started to match does.
TEST(WptUrl, HostCasesPassExceptListedUnicodeDifferences) {
  int passed = 0;
  int listed = 0;
  std::vector<std::string> problems;
  run_host_cases("url/resources/IdnaTestV2.json", passed, listed, problems);
  // Keeps the count of the first file, since `passed` goes on growing. If it stands at 40 here and
  // at 55 after the second file, the report shows 40 and 15. The listed and failed figures cover
  // both files together.
  const int idna_passed = passed;
  run_host_cases("url/resources/toascii.json", passed, listed, problems);
  std::printf(
      "Host cases: IdnaTestV2 %d passed, toascii %d passed, %d listed as Unicode differences, %zu "
      "failed\n",
      idna_passed, passed - idna_passed, listed, problems.size());
  EXPECT_TRUE(problems.empty()) << join(problems);
}

// Needs neither the shared data nor the environment variable, so it checks the rewriting even
// where the data files are absent.
TEST(WptData, UnpairedSurrogatesBecomeReplacementCharacters) {
  struct Case {
    std::string in, out;
  };
  // Raw strings keep each backslash as written, so these are JSON texts including their quotes. In
  // the fifth, the first two backslashes are copied as one escape, which leaves uD800 as ordinary
  // text. In the sixth, the third backslash starts a real escape and is replaced. The emoji pair
  // in the third has its low half directly behind the high one and stays whole.
  const Case cases[] = {
      {R"("\uD800")", R"("\uFFFD")"},
      {R"("\uDC00x")", R"("\uFFFDx")"},
      {R"("\uD83D\uDE00")", R"("\uD83D\uDE00")"},
      {R"("\uD800\u0041")", R"("\uFFFD\u0041")"},
      {R"("\\uD800")", R"("\\uD800")"},
      {R"("\\\uD800")", R"("\\\uFFFD")"},
  };
  for (const auto& c : cases) {
    // Prints the input on failure, because the loop would otherwise not show which case it was.
    EXPECT_EQ(testing::replace_unpaired_surrogates(c.in), c.out) << c.in;
  }
}

}  // namespace
}  // namespace weburl
