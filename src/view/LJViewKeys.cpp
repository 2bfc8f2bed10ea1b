#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>

#include <algorithm>

#include "common/TypedPrefix.h"
#include "view/LJView.h"

// The keyboard drives the lists through the same calls as a finger: a letter is touched at its centre, an
// entry is highlighted by touching it, and Enter releases on it. What the keyboard chose is kept here, apart
// from where any pointer is, so only a key moves it (a touch forgets it).

namespace {

std::size_t codePointCount(const std::u16string& text) {
  return static_cast<std::size_t>(u_countChar32(text.data(), static_cast<int32_t>(text.size())));
}

// `text` without its last character (both halves of a surrogate pair).
std::u16string withoutLastCharacter(const std::u16string& text) {
  auto end = static_cast<int32_t>(text.size());
  U16_BACK_1(text.data(), 0, end);
  return text.substr(0, static_cast<std::size_t>(end));
}

std::u16string firstCharacter(const std::u16string& text) {
  int32_t end = 0;
  U16_FWD_1(text.data(), end, static_cast<int32_t>(text.size()));
  return text.substr(0, static_cast<std::size_t>(end));
}

}  // namespace

bool LJView::keyPressed(const ljp::KeyPress& press) {
  auto protector = sharedAs<LJView>();
  switch (press.key) {
    case ljp::Key::Character:
      return typeCharacters(press.characters);
    case ljp::Key::Backspace:
      return eraseTypedCharacter();
    case ljp::Key::Down:
      return moveKeyHighlight(1);
    case ljp::Key::Up:
      return moveKeyHighlight(-1);
    case ljp::Key::Enter:
      return releaseKeyHighlight();
    case ljp::Key::Escape:
      // As the activation service's deactivation event.
      if (auto owner = controller()) {
        owner->deactivate();
        return true;
      }
      return false;
    case ljp::Key::Left:
    case ljp::Key::Right:
    case ljp::Key::Tab:
    case ljp::Key::Other:
      break;
  }
  return false;
}

void LJView::forgetKeys() {
  typed_.clear();
  keyLetter_.reset();
  keyFocus_ = KeyFocus::None;
  keyIndex_ = 0;
}

std::shared_ptr<LJList> LJView::listFor(KeyFocus focus) const {
  switch (focus) {
    case KeyFocus::OpenList:
      return alphabetPanelSublist_;
    case KeyFocus::Favourites:
      return favouritesPanel_;
    case KeyFocus::Recents:
      return recentPanel_;
    case KeyFocus::None:
      break;
  }
  return nullptr;
}

bool LJView::typeCharacters(const std::u16string& characters) {
  bool handled = false;
  const auto length = static_cast<int32_t>(characters.size());
  for (int32_t i = 0; i < length;) {
    const int32_t start = i;
    UChar32 c;
    U16_NEXT(characters.data(), i, length, c);
    if (U_IS_SURROGATE(c) || u_iscntrl(c)) continue;
    const std::u16string character = characters.substr(static_cast<std::size_t>(start), i - start);

    const std::u16string typedBefore = typed_;
    const auto letterBefore = keyLetter_;
    if (typed_.empty() || keyLetter_.expired()) {
      // The first character names a letter; anything but a letter or a digit means nothing yet.
      if (!u_isalnum(c)) continue;
      typed_ = character;
      keyLetter_ = letterForTyped();
    } else {
      typed_ += character;
    }
    if (keyLetter_.expired() || !openKeyList()) {
      // A character that leaves no name to show changes nothing.
      typed_ = typedBefore;
      keyLetter_ = letterBefore;
      continue;
    }
    handled = true;
  }
  return handled;
}

bool LJView::eraseTypedCharacter() {
  if (typed_.empty()) return false;
  typed_ = withoutLastCharacter(typed_);
  if (!typed_.empty() && openKeyList()) return true;
  // The last typed character gone: back to rest, as before the first.
  forgetKeys();
  collapse();
  return true;
}

std::shared_ptr<LJPanel> LJView::letterForTyped() const {
  const auto strip = alphabetPanel_;
  if (!strip || typed_.empty()) return nullptr;
  const std::u16string first = firstCharacter(typed_);
  // The letter the strip files a name beginning with that character under.
  const std::u16string title = indexLetterFor(first);
  for (const auto& entry : strip->labels())
    if (entry->text() == title) return entry;
  // Else the first letter that has a name beginning with it, case and accents aside: "e" finds "É" when no
  // name is filed under "E".
  const auto& buckets = strip->apps();
  for (const auto& entry : strip->labels()) {
    const auto bucket = buckets.find(entry->text());
    if (bucket == buckets.end()) continue;
    for (const auto& app : bucket->second)
      if (app && lj::nameBeginsWithTyped(*app, first)) return entry;
  }
  return nullptr;
}

std::vector<LJAppPtr> LJView::keyListApps(const LJPanel& letter) const {
  if (!alphabetPanel_) return {};
  const auto& buckets = alphabetPanel_->apps();
  const auto bucket = buckets.find(letter.text());
  if (bucket == buckets.end()) return {};
  std::vector<LJAppPtr> apps = bucket->second;
  // One character chose the letter and shows all of it, as a touch on the letter does.
  if (codePointCount(typed_) > 1)
    std::erase_if(apps,
                  [this](const LJAppPtr& app) { return !app || !lj::nameBeginsWithTyped(*app, typed_); });
  return apps;
}

bool LJView::openKeyList() {
  auto protector = sharedAs<LJView>();
  const auto strip = alphabetPanel_;
  const auto sublist = alphabetPanelSublist_;
  const auto letter = keyLetter_.lock();
  if (!strip || !sublist || !letter) return false;
  const auto apps = keyListApps(*letter);
  if (apps.empty()) return false;

  // Touching a letter fills the sublist only when the letter changes; then what the touch put there is what
  // the keyboard shows.
  const bool touchFills = strip->currentlyTouchedPanel() != letter;
  // A move into the band opposite the strip only takes the strip over, as a finger's does; the next move
  // reaches the letter where it now stands.
  for (int attempt = 0; attempt < 2; ++attempt) {
    const ljp::Point p = strip->convertPointToView(letter->center(), this);
    moveAtPoint(p, [this, p](const LJList& list) { return list.convertPointFromView(p, this); });
    if (strip->currentlyTouchedPanel() == letter) break;
  }
  if (strip->currentlyTouchedPanel() != letter) return false;
  const bool narrowed = codePointCount(typed_) > 1;
  if (narrowed || !touchFills) strip->fillSublistFor(*letter, apps, narrowed ? typed_ : letter->text());
  return highlightKeyEntry(KeyFocus::OpenList, 0);
}

bool LJView::highlightKeyEntry(KeyFocus focus, std::size_t index) {
  auto protector = sharedAs<LJView>();
  const auto list = listFor(focus);
  if (!list || index >= list->labels().size()) return false;
  if (focus != KeyFocus::OpenList) {
    // The content panels take part only at rest, as they do for a finger.
    if (alphabetPanelSublist_ && !alphabetPanelSublist_->isHidden()) collapse();
    for (const auto& other : {alphabetPanelSublist_, favouritesPanel_, recentPanel_})
      if (other && other != list) other->clearSelection();
  }
  const auto entry = list->labels()[index];
  list->touchedAtPoint(entry->center());
  if (list->currentlyTouchedPanel() != entry) return false;
  keyFocus_ = focus;
  keyIndex_ = index;
  return true;
}

bool LJView::moveKeyHighlight(int step) {
  auto protector = sharedAs<LJView>();
  // A list a finger opened is the keyboard's to move through as well.
  if (keyLetter_.expired() && alphabetPanel_ && alphabetPanelSublist_ && !alphabetPanelSublist_->isHidden())
    keyLetter_ = alphabetPanel_->currentlyTouchedPanel();

  // Every place the highlight can stand, in order: the open list's entries, the favourites', the recents'.
  struct Place {
    KeyFocus focus;
    std::size_t count;
  };
  std::vector<Place> places;
  if (auto letter = keyLetter_.lock()) places.push_back({KeyFocus::OpenList, keyListApps(*letter).size()});
  if (favouritesPanel_ && !favouritesPanel_->forceHidden())
    places.push_back({KeyFocus::Favourites, favouritesPanel_->labels().size()});
  if (recentPanel_ && !recentPanel_->forceHidden())
    places.push_back({KeyFocus::Recents, recentPanel_->labels().size()});

  std::vector<std::pair<KeyFocus, std::size_t>> order;
  std::ptrdiff_t current = -1;
  for (const auto& place : places) {
    for (std::size_t i = 0; i < place.count; ++i) {
      if (place.focus == keyFocus_ && i == keyIndex_) current = static_cast<std::ptrdiff_t>(order.size());
      order.emplace_back(place.focus, i);
    }
  }
  if (order.empty()) return false;
  // Down from nowhere starts at the first place; Up from nowhere, and either key past an end, mean nothing.
  const std::ptrdiff_t next = current < 0 ? (step > 0 ? 0 : -1) : current + step;
  if (next < 0 || next >= static_cast<std::ptrdiff_t>(order.size())) return false;
  const auto [focus, index] = order[static_cast<std::size_t>(next)];

  if (focus == KeyFocus::OpenList) {
    // Back from the panels the list opens again, as it was typed.
    const auto strip = alphabetPanel_;
    const bool shown = alphabetPanelSublist_ && !alphabetPanelSublist_->isHidden() && strip &&
                       strip->currentlyTouchedPanel() == keyLetter_.lock();
    if (!shown && !openKeyList()) return false;
  }
  return highlightKeyEntry(focus, index);
}

bool LJView::releaseKeyHighlight() {
  const auto list = listFor(keyFocus_);
  if (!list || keyIndex_ >= list->labels().size()) return false;
  const auto entry = list->labels()[keyIndex_];
  // Released as a lift would be: only on a shown list that takes releases, on its highlighted entry.
  if (list->isHidden() || list->isFrozen() || list->currentlyTouchedPanel() != entry || !entry->app())
    return false;
  releaseInList(list, entry->center());
  return true;
}
