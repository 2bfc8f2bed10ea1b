// What a request for the desktop's applications costs when nothing changed, with inotify and without it (the
// user's instances or watches used up): without it, every entry's stamp is looked at (one stat each) so that
// an edit in place is seen. `--apps=N` sets how many entries the applications folder holds (default 10,000).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "apps/CatalogueXdg.h"
#include "base/FolderWatch.h"

namespace {

int apps = 10000;

// A folder of the benchmark's own with `apps` entries, made once and removed at the end.
const std::string& dataFolder() {
  static const std::string folder = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "ljbench-poll-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) return std::string();
    std::filesystem::create_directories(pattern + "/applications");
    for (int i = 0; i < apps; ++i)
      std::ofstream(pattern + "/applications/app" + std::to_string(i) + ".desktop")
          << "[Desktop Entry]\nType=Application\nName=App " << i << "\nExec=true\n";
    return pattern;
  }();
  return folder;
}

void unchangedRequest(benchmark::State& state) {
  host::FolderWatch::refuseInotifyForTesting(state.range(0) == 0);
  host::CatalogueXdg catalogue({dataFolder()});
  if (catalogue.applications().size() != static_cast<std::size_t>(apps)) {
    state.SkipWithError("the entries were not all read");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(catalogue.sharedApplications());
  state.SetLabel(state.range(0) ? "inotify" : "no inotify: a stat per entry");
  state.counters["entries"] = apps;
  host::FolderWatch::refuseInotifyForTesting(false);
}

}  // namespace

BENCHMARK(unchangedRequest)
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    if (std::strncmp(argv[i], "--apps=", 7) == 0) apps = std::atoi(argv[i] + 7);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  std::filesystem::remove_all(dataFolder());
  return 0;
}
