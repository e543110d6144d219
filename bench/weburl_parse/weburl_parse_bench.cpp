// Parsing cost of the addresses the shell sees: panel pages with queries, sign-in hand-off
// addresses, launcher pages on subdomains, IDN hosts and IPv6 literals. Prints ns per parse.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "weburl/url.h"

namespace {

// The fixed seed keeps the random parts repeatable between runs. Each group of ten indexes yields
// four panel pages, two sign-in addresses and one each of the other four kinds, so the 1000
// addresses hold 400, 200 and four times 100.
std::vector<std::string> realistic_addresses() {
  std::mt19937 random(42);
  // The array holds 64 characters plus the terminating zero, which the remainder by 64 cannot
  // reach.
  auto token = [&random](std::size_t length) {
    static constexpr char kChars[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string out;
    for (std::size_t i = 0; i < length; ++i) out.push_back(kChars[random() % 64]);
    return out;
  };
  const char* const hosts[] = {"panel.kavro.test", "play.kavro.test", "a.b.kavro.test",
                               "static.cdn.kavro.test"};
  // The character after \xBC is an escape too, because a hex escape swallows every hex digit that
  // follows it.
  const char* const idn_hosts[] = {"\xD8\xAA\xD8\xA7\xD8\xB1\xD9\x86\xD9\x85\xD8\xA7.kavro.test",
                                   "b\xC3\xBC\x63her.example", "\xE4\xBE\x8B\xE3\x81\x88.test",
                                   "xn--mgbh0fb.xn--kgbechtv"};
  const char* const ipv6[] = {"[::1]", "[2001:db8::8a2e:370:7334]", "[fe80::1%25eth0]",
                              "[::ffff:192.0.2.1]"};
  std::vector<std::string> out;
  out.reserve(1000);
  for (int i = 0; i < 1000; ++i) {
    switch (i % 10) {
      case 0:
      case 1:
      case 2:
      case 3:
        out.push_back("https://panel.kavro.test/app/internet?standalone=1&sv=1.0.0.13");
        // Odd indexes only, so half of the panel pages carry a tab and a fragment.
        if (i % 2) out.back() += "&tab=" + token(6) + "#section-" + token(4);
        break;
      case 4:
      case 5:
        out.push_back("https://panel.kavro.test/api/sso/session?ticket=" + token(43) +
                      "&next=%2Fapp%2Finternet%3Fstandalone%3D1");
        break;
      case 6:
        out.push_back(std::string("https://") + hosts[random() % 4] + "/games/" + token(8) +
                      "/index.html?lang=fa&v=" + std::to_string(random() % 1000));
        break;
      case 7:
        out.push_back(std::string("https://") + idn_hosts[random() % 4] + "/" + token(5));
        break;
      case 8:
        out.push_back(std::string("http://") + ipv6[random() % 4] + ":8080/status?x=" + token(3));
        break;
      case 9:
        // Outer spaces, capitals, an explicit default port and dot segments make the parser
        // normalise instead of just copying.
        out.push_back("  HTTPS://Panel.Kavro.Test:443/app/./x/../internet?q=%7B%7D#top ");
        break;
    }
  }
  return out;
}

// Shown as, for example, "time_per_parse=640ns".
void report_time_per_parse(benchmark::State& state, std::size_t parses_per_iteration) {
  // The rate is parses per second, and kInvert turns it into seconds per parse: 1000 iterations
  // over 1000 addresses in 0.64 s show as 640ns. Call it after the timed loop, when the iteration
  // count is known.
  state.counters["time_per_parse"] =
      benchmark::Counter(static_cast<double>(state.iterations() * parses_per_iteration),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_ParseRealisticMix(benchmark::State& state) {
  // Built before the loop, so generating the addresses is not timed.
  const auto addresses = realistic_addresses();
  for (auto _ : state) {
    // DoNotOptimize keeps the compiler from dropping the unused result. Nobody inspects that
    // result, so a refused address would count as a parse as well.
    for (const auto& a : addresses) benchmark::DoNotOptimize(weburl::parse(a));
  }
  report_time_per_parse(state, addresses.size());
}
BENCHMARK(BM_ParseRealisticMix);

// One fixed address, free of the mix's spread, for comparing the common case alone.
void BM_ParseTypicalHttps(benchmark::State& state) {
  const std::string address = "https://panel.kavro.test/app/internet?standalone=1&sv=1.0.0.13";
  for (auto _ : state) benchmark::DoNotOptimize(weburl::parse(address));
  report_time_per_parse(state, 1);
}
BENCHMARK(BM_ParseTypicalHttps);

// The base is parsed once outside the loop, so only resolving against it is timed. By the URL
// rules the reference climbs out of /app/ and gives /games/x?id=7#a on the same host.
void BM_ParseRelativeToPanel(benchmark::State& state) {
  const auto base = weburl::parse("https://panel.kavro.test/app/internet?standalone=1");
  for (auto _ : state) benchmark::DoNotOptimize(weburl::parse("../games/x?id=7#a", *base));
  report_time_per_parse(state, 1);
}
BENCHMARK(BM_ParseRelativeToPanel);

// Parsing happens before the loop, and only href() is timed.
void BM_Serialize(benchmark::State& state) {
  const auto url = weburl::parse("https://panel.kavro.test/app/internet?standalone=1&sv=1.0.0.13");
  for (auto _ : state) benchmark::DoNotOptimize(url->href());
}
BENCHMARK(BM_Serialize);

}  // namespace
