// Records filed in batches: a bucket read between additions holds exactly what a stable sort of every arrival
// so far gives, whatever the order the records come in and however often the buckets are read.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "list_test_support.h"

namespace {

using lj::test::makeApp;

enum class Arrival { Random, Ascending, Descending, AllEqual };

std::vector<LJAppPtr> arrivals(Arrival order, int count) {
  // Names that differ only in case compare as the same, so ties are common.
  const std::vector<std::string> stems = {"mail", "Mail", "MAIL", "maps", "Music",
                                          "m",    "Zoo",  "zoo",  "10",   ""};
  std::mt19937 random(3);
  std::vector<LJAppPtr> apps;
  for (int i = 0; i < count; ++i) {
    const std::string stem = order == Arrival::AllEqual ? "Same" : stems[random() % stems.size()];
    apps.push_back(makeApp(stem, "id." + std::to_string(i)));
  }
  const auto ascending = [](const LJAppPtr& a, const LJAppPtr& b) {
    return a->compare(*b) == ComparisonResult::Ascending;
  };
  if (order == Arrival::Ascending) std::stable_sort(apps.begin(), apps.end(), ascending);
  if (order == Arrival::Descending) {
    std::stable_sort(apps.begin(), apps.end(), ascending);
    std::reverse(apps.begin(), apps.end());
  }
  return apps;
}

TEST(ListFilingBatchesTest, ReadsBetweenAdditionsSeeAStableSortOfEveryArrivalSoFar) {
  struct Case {
    const char* name;
    Arrival order;
    int readEvery;  // records added between two reads of the buckets
  };
  const Case cases[] = {
      {"random, read after each", Arrival::Random, 1},   {"random, read every 7", Arrival::Random, 7},
      {"ascending, every 5", Arrival::Ascending, 5},     {"descending, every 5", Arrival::Descending, 5},
      {"descending, read once", Arrival::Descending, 0}, {"all equal, every 3", Arrival::AllEqual, 3},
  };
  for (const auto& c : cases) {
    const auto apps = arrivals(c.order, 60);
    auto list = LJList::create(ljp::makeRect(0, 0, 50, 400));
    std::vector<LJAppPtr> expected;
    for (std::size_t i = 0; i < apps.size(); ++i) {
      list->addAppForTitle(apps[i], u"T");
      // A second bucket filling alongside must not disturb the first.
      list->addAppForTitle(apps[apps.size() - 1 - i], u"U");
      expected.push_back(apps[i]);
      const bool last = i + 1 == apps.size();
      if (!last && (c.readEvery == 0 || (i + 1) % c.readEvery != 0)) continue;
      std::stable_sort(expected.begin(), expected.end(), [](const LJAppPtr& a, const LJAppPtr& b) {
        return a->compare(*b) == ComparisonResult::Ascending;
      });
      ASSERT_EQ(list->apps().at(u"T"), expected) << c.name << ", after " << i + 1;
      ASSERT_EQ(list->apps().at(u"U").size(), i + 1) << c.name;
    }
  }
}

TEST(ListFilingBatchesTest, TouchingALetterShowsRecordsAddedSinceTheLastRead) {
  auto strip = LJList::create(ljp::makeRect(0, 0, 50, 400));
  auto sublist = LJList::create(ljp::makeRect(60, 0, 150, 400));
  sublist->setMode(LJListModeColumnIconLeft);
  strip->setSublist(sublist);
  strip->addAppForTitle(makeApp("Mango"), u"M");
  ASSERT_EQ(strip->apps().at(u"M").size(), 1u);
  strip->addAppForTitle(makeApp("Maple"), u"M");
  strip->addAppForTitle(makeApp("Mail"), u"M");

  strip->touchedAtPoint(strip->labels().at(0)->center());
  std::vector<std::u16string> shown;
  for (const auto& entry : sublist->labels()) shown.push_back(entry->app()->displayName());
  EXPECT_EQ(shown, (std::vector<std::u16string>{u"Mail", u"Mango", u"Maple"}));
}

}  // namespace
