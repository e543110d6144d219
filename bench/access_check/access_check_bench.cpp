// ns per access check on the description's table, for the typical and the longest paths,
// and the time to build the whole description at start-up.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <iostream>

#include "kavro_config/app_context.h"
#include "weburl/url.h"

namespace {

const appframe::AppContext& context() {
  static const appframe::AppContext built = [] {
    auto c = kavro::config::build_app_context();
    if (!c) {
      std::cerr << c.error() << "\n";
      std::abort();
    }
    return std::move(*c);
  }();
  return built;
}

void check(benchmark::State& state, std::string_view key, std::string_view label,
           const char* page) {
  const auto& table = context().access;
  std::optional<weburl::Url> url;
  appframe::PageOrigin origin{.local = true};
  if (page != nullptr) {
    url = weburl::parse(page);
    origin = appframe::PageOrigin{.local = false, .remote = &*url};
  }
  for (auto _ : state)
    benchmark::DoNotOptimize(appframe::check_access(table, key, label, label, origin));
}

void BM_LocalPageMainWindow(benchmark::State& s) {
  check(s, "tts_speak", "main", nullptr);
}
void BM_WebOriginMainWindow(benchmark::State& s) {
  check(s, "plugin:window|title", "main", "https://panel.kavro.test/app/internet?standalone=1");
}
// Only the last grant (the subdomain wildcard) matches.
void BM_DeepSubdomainBattleWindow(benchmark::State& s) {
  check(s, "kavro_window_ctl", "kavro-battle-7", "https://a.b.kavro.test/");
}
// Every grant is tried and none matches.
void BM_RefusedGameWindow(benchmark::State& s) {
  check(s, "kavro_window_ctl", "kavro-game", "https://panel.kavro.test/");
}
void BM_RefusedUnknownKey(benchmark::State& s) {
  check(s, "plugin:window|set_size", "main", "https://panel.kavro.test/");
}

void BM_BuildAppContext(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(kavro::config::build_app_context());
}

BENCHMARK(BM_LocalPageMainWindow);
BENCHMARK(BM_WebOriginMainWindow);
BENCHMARK(BM_DeepSubdomainBattleWindow);
BENCHMARK(BM_RefusedGameWindow);
BENCHMARK(BM_RefusedUnknownKey);
BENCHMARK(BM_BuildAppContext)->Unit(benchmark::kMillisecond);

}  // namespace
