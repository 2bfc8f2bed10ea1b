// Filing applications into the letter strip: each record goes to its sorted place in its title's bucket, so
// filing many applications under one title must stay far from a full sort per insertion.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "common/LJApp.h"
#include "list/LJList.h"

namespace {

// Names in random order with mixed case, as a catalogue hands them over (it is ordered by identifier).
std::vector<LJAppPtr> randomApps(int count) {
  std::mt19937 random(42);
  std::uniform_int_distribution<int> letter(0, 25), length(3, 14), upper(0, 3);
  std::vector<LJAppPtr> apps;
  apps.reserve(count);
  for (int i = 0; i < count; ++i) {
    std::u16string name;
    const int n = length(random);
    for (int k = 0; k < n; ++k)
      name += static_cast<char16_t>((upper(random) == 0 ? u'A' : u'a') + letter(random));
    apps.push_back(
        std::make_shared<LJApp>(name, u"com.example.app" + std::u16string(1, u'a' + i % 26), nullptr));
  }
  return apps;
}

void fileUnderOneTitle(benchmark::State& state) {
  const auto apps = randomApps(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    auto strip = LJList::create(ljp::makeRect(0, 0, 50, 568));
    for (const auto& app : apps) strip->addAppForTitle(app, u"A");
    benchmark::DoNotOptimize(strip->apps().size());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void fileOverTheAlphabet(benchmark::State& state) {
  const auto apps = randomApps(static_cast<int>(state.range(0)));
  std::vector<std::u16string> titles;
  for (const auto& app : apps)
    titles.push_back(std::u16string(1, static_cast<char16_t>(app->displayName()[0] & ~0x20)));
  for (auto _ : state) {
    auto strip = LJList::create(ljp::makeRect(0, 0, 50, 568));
    for (std::size_t i = 0; i < apps.size(); ++i) strip->addAppForTitle(apps[i], titles[i]);
    benchmark::DoNotOptimize(strip->apps().size());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

// Names arriving already sorted, ascending or descending: every record goes to the end, or to the front, of
// its bucket. Neither order may cost much more than the other.
void fileSorted(benchmark::State& state, ComparisonResult order) {
  auto apps = randomApps(static_cast<int>(state.range(0)));
  std::sort(apps.begin(), apps.end(),
            [order](const LJAppPtr& a, const LJAppPtr& b) { return a->compare(*b) == order; });
  for (auto _ : state) {
    auto strip = LJList::create(ljp::makeRect(0, 0, 50, 568));
    for (const auto& app : apps) strip->addAppForTitle(app, u"A");
    benchmark::DoNotOptimize(strip->apps().size());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void fileUnderOneTitleAscending(benchmark::State& state) {
  fileSorted(state, ComparisonResult::Ascending);
}

void fileUnderOneTitleDescending(benchmark::State& state) {
  fileSorted(state, ComparisonResult::Descending);
}

}  // namespace

BENCHMARK(fileUnderOneTitle)
    ->Arg(20000)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(fileUnderOneTitleAscending)
    ->Arg(20000)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(fileUnderOneTitleDescending)
    ->Arg(20000)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(fileOverTheAlphabet)
    ->Arg(20000)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
