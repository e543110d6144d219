// Runs the floor and the layer one after the other and prints their figures side by side.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Starts each benchmark program as a child process and reads its figures from the RESULT line it
// prints. run fills one Figures per start, median reduces the successful starts of one program to
// a single Figures, and main prints both with their ratios. ok stays false until a full line is
// parsed; if either program never gets that far, main prints no table and returns 1.
struct Figures {
  double p50 = 0, p99 = 0, mbps = 0;
  bool ok = false;
};

Figures run(const std::string& program) {
  Figures f;
  // Standard error is dropped, so a child's failure shows up here only as a missing RESULT line.
  std::string command = "'" + program + "' 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return f;
  char line[512];
  while (std::fgets(line, sizeof line, pipe)) {
    char name[32];
    // A result of 4 means the name and all three figures were read; other output lines give fewer
    // and are passed over.
    if (std::sscanf(line, "RESULT %31s %lf %lf %lf", name, &f.p50, &f.p99, &f.mbps) == 4)
      f.ok = true;
  }
  pclose(pipe);
  return f;
}

Figures median(std::vector<Figures> runs) {
  Figures m;
  std::erase_if(runs, [](const Figures& f) { return !f.ok; });
  if (runs.empty()) return m;
  auto pick = [&](double Figures::*field) {
    std::vector<double> v;
    for (auto& f : runs) v.push_back(f.*field);
    std::sort(v.begin(), v.end());
    // Takes the upper middle for an even count: three good runs give the second smallest value,
    // two give the larger.
    return v[v.size() / 2];
  };
  m.p50 = pick(&Figures::p50);
  m.p99 = pick(&Figures::p99);
  m.mbps = pick(&Figures::mbps);
  m.ok = true;
  return m;
}

}  // namespace

int main(int, char** argv) {
  auto dir = std::filesystem::path(argv[0]).parent_path();
  // The final 0 keeps a value the caller has already set; the children inherit both variables.
  setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", 0);
  setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", 0);
  // The machine is shared and the figures are noisy: alternate the two programs and take
  // the median of each figure.
  constexpr int kRounds = 3;
  std::vector<Figures> floors, layers;
  for (int i = 0; i < kRounds; ++i) {
    floors.push_back(run((dir / "bridge_roundtrip_floor").string()));
    layers.push_back(run((dir / "bridge_roundtrip_layer").string()));
  }
  Figures floor = median(floors);
  Figures layer = median(layers);
  if (!floor.ok || !layer.ok) {
    std::fprintf(stderr,
                 "bridge_roundtrip: a run gave no figures (floor %s, layer %s); "
                 "run it with a display (tests/harness/sandbox or xvfb-run)\n",
                 floor.ok ? "ok" : "failed", layer.ok ? "ok" : "failed");
    return 1;
  }
  std::printf(
      "page -> native -> page, 10000 sequential small calls; 100 calls of 1 MiB base64;\n"
      "medians of %d alternating runs\n",
      kRounds);
  std::printf("%-22s %12s %12s %8s\n", "", "floor", "layer", "ratio");
  std::printf("%-22s %12.1f %12.1f %8.2f   (goal <= 1.20)\n", "round trip p50 (us)", floor.p50,
              layer.p50, layer.p50 / floor.p50);
  std::printf("%-22s %12.1f %12.1f %8.2f\n", "round trip p99 (us)", floor.p99, layer.p99,
              layer.p99 / floor.p99);
  // Higher is better here, unlike the latency rows: 500 against 450 gives 0.90, which meets the
  // goal.
  std::printf("%-22s %12.1f %12.1f %8.2f   (goal >= 0.85)\n", "1 MiB strings (MB/s)", floor.mbps,
              layer.mbps, layer.mbps / floor.mbps);
  return 0;
}
