// The finger's steps through the host once the overlay is open, and the screen drawn while they happen:
// a move that stays on the highlighted letter, a move onto another letter (its list refilled, coloured and
// placed), the whole screen drawn at scale 2 without encoding a picture, and a letter key pressed with the
// overlay shown up to the drawn frame with its list. The default desktop has 20
// applications under every letter.
#include <benchmark/benchmark.h>

#include "BenchHost.h"
#include "render/Renderer.h"

namespace {

struct OpenStrip {
  ljp::Point first, second;    // two neighbouring letters of the strip
  std::size_t secondCount{0};  // the applications in the second letter's list
};

// Opens the overlay with a finger held on a letter in the middle of the strip, afresh for every benchmark.
std::optional<OpenStrip> openStrip(BenchHost& host) {
  static std::optional<ljp::Point> held;
  if (held) host.run("up " + BenchHost::words(*held) + "\n");
  host.run("deactivate\nwait 0.5\nactivate\nwait 0.5\n");
  const auto shown = BenchHost::dump();
  const auto strip = BenchHost::entryTexts(shown, "alphabetPanel");
  if (strip.size() < 2) return std::nullopt;
  const auto middle = strip.size() / 2;
  const auto first = BenchHost::entryCentre(shown, "alphabetPanel", strip[middle - 1]);
  const auto second = BenchHost::entryCentre(shown, "alphabetPanel", strip[middle]);
  if (!first || !second) return std::nullopt;
  host.run("down " + BenchHost::words(*second) + "\n");
  held = second;
  const auto count = BenchHost::entryTexts(BenchHost::dump(), "alphabetPanelSublist").size();
  host.run("move " + BenchHost::words(*first) + "\n");
  return OpenStrip{*first, *second, count};
}

host::Script::Command moveTo(ljp::Point point) {
  return BenchHost::parse("move " + BenchHost::words(point))[0];
}

void moveWithinLetter(benchmark::State& state) {
  auto& host = BenchHost::shared();
  const auto strip = openStrip(host);
  if (!strip) {
    state.SkipWithError("the strip has fewer than two letters");
    return;
  }
  const auto before = BenchHost::entryTexts(BenchHost::dump(), "alphabetPanelSublist");
  const host::Script::Command moves[] = {moveTo({strip->first.x, strip->first.y - 1}),
                                         moveTo({strip->first.x, strip->first.y + 1})};
  std::size_t step = 0;
  for (auto _ : state) host.execute(moves[step++ & 1]);
  if (BenchHost::entryTexts(BenchHost::dump(), "alphabetPanelSublist") != before)
    state.SkipWithError("the moves left the letter");
}

void letterChange(benchmark::State& state) {
  auto& host = BenchHost::shared();
  const auto strip = openStrip(host);
  if (!strip || strip->secondCount != 20) {
    state.SkipWithError("the desktop does not have 20 applications under the strip's letters");
    return;
  }
  const host::Script::Command moves[] = {moveTo(strip->second), moveTo(strip->first)};
  std::size_t step = 0;
  for (auto _ : state) host.execute(moves[step++ & 1]);
  host.execute(moves[0]);
  if (BenchHost::entryTexts(BenchHost::dump(), "alphabetPanelSublist").size() != strip->secondCount)
    state.SkipWithError("the letter's list was not refilled");
}

void frame(benchmark::State& state) {
  auto& host = BenchHost::shared();
  const auto strip = openStrip(host);
  if (!strip) {
    state.SkipWithError("the strip has fewer than two letters");
    return;
  }
  const host::Script::Command moves[] = {moveTo(strip->second), moveTo(strip->first)};
  std::size_t step = 0;
  for (auto _ : state) {
    host.execute(moves[step++ & 1]);
    auto surface = host::renderScreenSurface(2.0);
    if (!surface) {
      state.SkipWithError("the screen could not be drawn");
      return;
    }
    benchmark::DoNotOptimize(surface.get());
  }
}

// A letter key with the overlay at rest, to the screen drawn with that letter's list open: the key's delivery
// through the responder chain, the list filled and placed, and the frame drawn. Backspace puts the overlay
// back at rest between presses, outside the timing.
void keyToListFrame(benchmark::State& state) {
  auto& host = BenchHost::shared();
  const auto strip = openStrip(host);
  if (!strip) {
    state.SkipWithError("the strip has fewer than two letters");
    return;
  }
  // The finger the strip was opened with lifts on its letter; the overlay then opens afresh, at rest.
  host.run("up " + BenchHost::words(strip->first) + "\ndeactivate\nwait 0.5\nactivate\nwait 0.5\n");
  const auto letter = BenchHost::parse("key k")[0];
  const auto erase = BenchHost::parse("key backspace")[0];
  for (auto _ : state) {
    host.execute(letter);
    auto surface = host::renderScreenSurface(2.0);
    if (!surface) {
      state.SkipWithError("the screen could not be drawn");
      return;
    }
    benchmark::DoNotOptimize(surface.get());
    state.PauseTiming();
    host.execute(erase);
    state.ResumeTiming();
  }
  host.execute(letter);
  if (BenchHost::entryTexts(BenchHost::dump(), "alphabetPanelSublist").size() != 20)
    state.SkipWithError("the key did not open the letter's list of 20");
  host.execute(erase);
}

}  // namespace

BENCHMARK(moveWithinLetter)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(letterChange)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(frame)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(keyToListFrame)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

int main(int argc, char** argv) {
  return BenchHost::runBenchmarks(argc, argv, 26 * 20);
}
