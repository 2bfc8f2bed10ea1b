// Filing applications into the letter strip: each record goes to its sorted place in its title's bucket, so
// filing many applications under one title must stay far from a full sort per insertion; and the view's
// filing through a locale's alphabetic index against its filing by first character.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "common/LJApp.h"
#include "common/LatinName.h"
#include "common/LetterIndex.h"
#include "list/LJList.h"
#include "platform/toolkit/Screen.h"
#include "view/LJView.h"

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

// The view's filing of a catalogue, each record under its letter, by first character or through a locale's
// alphabetic index (made once and kept, so made before the timing starts, as an activation after the first
// finds it).
void fileInTheView(benchmark::State& state, const char* locale) {
  ljp::Screen::configureMainScreen(ljp::Size{375, 667});
  const auto apps = randomApps(static_cast<int>(state.range(0)));
  const auto index = locale ? lj::LetterIndex::forLocale(locale) : nullptr;
  if (locale && !index) state.SkipWithError("no index for the locale");
  for (auto _ : state) {
    auto view = LJView::create(ljp::makeRect(10, 10, 300, 300));
    view->setLetterIndex(index);
    for (const auto& app : apps) view->addApp(app);
    benchmark::DoNotOptimize(view->alphabetPanel()->apps().size());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void fileByFirstCharacter(benchmark::State& state) {
  fileInTheView(state, nullptr);
}

void fileByChineseIndex(benchmark::State& state) {
  fileInTheView(state, "zh");
}

void fileBySwedishIndex(benchmark::State& state) {
  fileInTheView(state, "sv");
}

// The fill's Latin spellings (worked out only while letterIndex is set): ASCII names cost a scan, names in
// other scripts a run of ICU's transliterator.
void latinNamesOf(benchmark::State& state, std::vector<std::u16string> names) {
  for (auto _ : state) {
    for (const auto& name : names) benchmark::DoNotOptimize(lj::latinName(name));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(names.size()));
}

void latinNamesAscii(benchmark::State& state) {
  std::vector<std::u16string> names;
  for (const auto& app : randomApps(static_cast<int>(state.range(0)))) names.push_back(app->displayName());
  latinNamesOf(state, std::move(names));
}

void latinNamesHan(benchmark::State& state) {
  std::mt19937 random(42);
  std::uniform_int_distribution<int> han(0x4E00, 0x9FA5), length(2, 4);
  std::vector<std::u16string> names(static_cast<std::size_t>(state.range(0)));
  for (auto& name : names) {
    for (int k = length(random); k > 0; --k) name += static_cast<char16_t>(han(random));
  }
  latinNamesOf(state, std::move(names));
}

}  // namespace

BENCHMARK(latinNamesAscii)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);
BENCHMARK(latinNamesHan)->Arg(300)->Unit(benchmark::kMillisecond)->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK(fileByFirstCharacter)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(fileByChineseIndex)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(fileBySwedishIndex)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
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
