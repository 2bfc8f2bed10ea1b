// A whole launcher cycle through the host, as a finger does it: the trigger (fill from the host's xdg
// catalogue, layout, show), a touch on a letter, a slide into its list, a lift on an application (which
// launches it and writes the recents store), and the teardown. `--apps=N` sets the desktop's size.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "BenchHost.h"
#include "platform/base/Paths.h"

namespace {

void cycle(benchmark::State& state) {
  auto& host = BenchHost::shared();
  const auto commands = host.cycleCommands(state);
  if (commands.empty()) return;
  for (auto _ : state) {
    const std::string printed = host.run(commands);
    if (printed.find("{\"launch\":") == std::string::npos) {
      state.SkipWithError("the lift launched nothing");
      return;
    }
  }
  if (!std::filesystem::exists(ljp::Paths::map(host::Host::kPreferencesPath)))
    state.SkipWithError("the launches wrote no recents store");
  state.counters["applications"] = host.applications();
}

}  // namespace

BENCHMARK(cycle)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);

int main(int argc, char** argv) {
  return BenchHost::runBenchmarks(argc, argv, 300);
}
