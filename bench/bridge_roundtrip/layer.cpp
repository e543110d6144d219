// The same page through the layer: its page API, its script world, the access check, the
// invoke message and its reply.

#include <string>

#include "appframe/app.h"
#include "support/brotli_pack.h"
#include "timings.h"

namespace bridge_bench {
// Serves the benchmark page as the app's own index.html and answers its calls by command name.
// main packs the page, grants the four commands to the window and hands the context to the
// builder. handle then gathers timings from ping and blob, while done prints them and requests
// exit, and failed ends the process with code 1.
extern const std::string_view kBenchPage;
}

using namespace bridge_bench;

namespace {

Timings timings;
// Static lifetime keeps the packed bytes valid for the whole run, whether or not the asset entry
// refers to them.
std::string compressed_page;

bool handle(appframe::InvokeMessage& m) {
  const std::string& c = m.command();
  if (c == "ping") {
    timings.pings.push_back(Clock::now());
    m.resolve(nullptr);
  } else if (c == "blob") {
    timings.blobs.push_back(Clock::now());
    // Read in place, as the shell's own large-argument command (kavro_update_chunk) does:
    // required_string() would add a copy of its own to the layer's.
    const nlohmann::json* data = m.raw("data");
    // A missing or non-string argument counts as 0 bytes instead of failing the call.
    const std::size_t size =
        data != nullptr && data->is_string() ? data->get_ref<const std::string&>().size() : 0;
    timings.last_blob_read = Clock::now();
    m.resolve(size);
  } else if (c == "failed") {
    // The first value_or turns a failed lookup into an empty optional, the second turns an empty
    // optional into a question mark.
    std::fprintf(stderr, "bridge_roundtrip_layer: the page failed: %s\n",
                 m.optional_string("error").value_or(std::nullopt).value_or("?").c_str());
    std::fflush(nullptr);
    m.app().exit_now(1);
  } else if (c == "done") {
    timings.print("layer");
    m.resolve(nullptr);
    (void)m.app().request_exit(0);
  } else {
    return false;
  }
  return true;
}

}  // namespace

int main() {
  std::string page = "<!doctype html><script>const ROUND_TRIPS = " + std::to_string(kRoundTrips) +
                     ", BLOBS = " + std::to_string(kBlobs) + ";\n" + std::string(kBenchPage) +
                     R"(
runBench((cmd, args) => window.__APPFRAME__.invoke(cmd, args),
         () => window.__APPFRAME__.invoke('done', {}))
    .catch((e) => window.__APPFRAME__.invoke('failed', {error: String(e)}));
</script>)";
  compressed_page = appframe_test::brotli_pack(page);

  appframe::AppContext context;
  context.settings.identifier = "io.appframe.bench";
  context.global_scripts = {appframe::global_api_script()};
  context.assets.entries.emplace("/index.html", compressed_page);
  // A command added to handle needs its key here too, or the page has no grant for it. The pattern
  // must also match the label given to WindowBuilder below.
  for (const char* key : {"ping", "blob", "done", "failed"}) {
    appframe::CommandGrant grant;
    grant.window_patterns.push_back(*appframe::GlobPattern::compile("main"));
    grant.origin.local = true;
    context.access.allowed[key].push_back(std::move(grant));
  }
  auto app = appframe::AppBuilder()
                 .invoke_handler(handle)
                 .setup([](appframe::App app) -> appframe::Result<void> {
                   auto w = appframe::WindowBuilder(app, "main",
                                                    appframe::WindowContent::app_page("index.html"))
                                .build();
                   if (!w) return std::unexpected(w.error());
                   return {};
                 })
                 .build(std::move(context));
  if (!app) {
    std::fprintf(stderr, "bridge_roundtrip_layer: %s\n", app.error().message.c_str());
    return 1;
  }
  app->run();
}
