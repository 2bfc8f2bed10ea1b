#include <unicode/utf16.h>

#include <random>

#include "common/Text.h"
#include "platform/toolkit/Image.h"
#include "view/HiddenIdentifiers.h"
#include "view/LJView.h"

namespace {

constexpr std::u16string_view kStandardLetters = u"ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
constexpr std::u16string_view kCatchAllTitle = u"#";
constexpr std::u16string_view kTestLetters = u"abcdefghijklmnopqrstuvwxyz";
constexpr int kRandomAppCount = 200;

}  // namespace

void LJView::setLetterIndex(std::shared_ptr<const lj::LetterIndex> index, std::u16string setting) {
  letterIndex_ = std::move(index);
  letterIndexSetting_ = letterIndex_ ? std::move(setting) : std::u16string();
  if (alphabetPanel_) alphabetPanel_->setLetterIndex(letterIndex_);
}

std::u16string LJView::indexLetterFor(const std::u16string& displayName) const {
  // By an alphabet, names outside it go under "#" whatever the grouping says: the index has no letter for
  // them.
  if (letterIndex_) return letterIndex_->letterFor(displayName);

  // A name without a first character has no letter of its own; it goes with the other names that fit no
  // standard letter, whether or not those are grouped.
  if (displayName.empty()) return std::u16string(kCatchAllTitle);

  // The first character, upper-cased in full (the sharp s becomes "SS"): one UTF-16 code unit, or both
  // halves of a surrogate pair, so that names beginning outside the Basic Multilingual Plane keep a letter of
  // their own. A lone surrogate of a malformed name stays as it is.
  const bool pair = displayName.size() > 1 && U16_IS_LEAD(displayName[0]) && U16_IS_TRAIL(displayName[1]);
  std::u16string letter = lj::toUpper(std::u16string_view(displayName).substr(0, pair ? 2 : 1));
  if (groupNonStandardLetters_ && kStandardLetters.find(letter) == std::u16string_view::npos) {
    return std::u16string(kCatchAllTitle);
  }
  return letter;
}

void LJView::addApp(const LJAppPtr& app) {
  if (!app) return;
  // A letter the user chose wins over both filings; upper-cased, so that "c" joins the names under "C".
  const auto chosen = letterOverrides_.find(app->displayIdentifier());
  const std::u16string title =
      chosen != letterOverrides_.end() ? lj::toUpper(chosen->second) : indexLetterFor(app->displayName());
  if (lj::isHiddenIdentifier(app->displayIdentifier())) return;
  if (alphabetPanel_) alphabetPanel_->addAppForTitle(app, title);
}

// Favourites and recents are the user's own choices, so the hidden table does not apply to them.
void LJView::addFavourite(const LJAppPtr& app) {
  if (!app || !favouritesPanel_) return;
  favouritesPanel_->addApp(app);
}

void LJView::addRecent(const LJAppPtr& app) {
  if (!app || !recentPanel_) return;
  recentPanel_->addApp(app);
  recentPanel_->mutableRecents().push_back(app);
}

void LJView::sort() {
  if (favouritesPanel_) favouritesPanel_->sort();
}

void LJView::ADD_RANDOM_APPS() {
  static std::mt19937 engine{std::random_device{}()};
  std::uniform_int_distribution<std::size_t> pick(0, kTestLetters.size() - 1);
  const auto icon = ljp::Image::named("icon");
  for (int i = 0; i < kRandomAppCount; ++i) {
    const std::u16string letter(1, kTestLetters[pick(engine)]);
    auto app = std::make_shared<LJApp>(letter + u"_testApp", u"com.test.app", icon);
    if (alphabetPanel_) alphabetPanel_->addAppForTitle(app, letter);
  }
}
