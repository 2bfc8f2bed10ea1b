// Resident memory over many launcher cycles through the host: what the process holds after 1,000 cycles
// against what it held after 10. `--apps=N` sets the desktop's size.
#include <benchmark/benchmark.h>

#include "BenchHost.h"

namespace {

void residentGrowth(benchmark::State& state) {
  auto& host = BenchHost::shared();
  const auto commands = host.cycleCommands(state);
  if (commands.empty()) return;
  const auto cycles = [&](int count) {
    int launches = 0;
    for (int i = 0; i < count; ++i) launches += host.run(commands).find("{\"launch\":") != std::string::npos;
    return launches;
  };
  for (auto _ : state) {
    int launches = cycles(10);
    const long after10 = BenchHost::residentKiB();
    launches += cycles(990);
    const long after1000 = BenchHost::residentKiB();
    if (launches != 1000) {
      state.SkipWithError("a cycle launched nothing");
      return;
    }
    state.counters["rssAfter10KiB"] = static_cast<double>(after10);
    state.counters["rssAfter1000KiB"] = static_cast<double>(after1000);
    state.counters["growthKiB"] = static_cast<double>(after1000 - after10);
  }
  state.counters["applications"] = host.applications();
}

}  // namespace

BENCHMARK(residentGrowth)->Unit(benchmark::kSecond)->Iterations(1);

int main(int argc, char** argv) {
  return BenchHost::runBenchmarks(argc, argv, 1000);
}
