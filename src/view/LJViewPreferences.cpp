#include "common/Globals.h"
#include "common/Identity.h"
#include "platform/base/Log.h"
#include "platform/base/Utf.h"
#include "platform/services/Device.h"
#include "platform/store/UserDefaults.h"
#include "view/LJView.h"

void LJView::loadPreferences() {
  const std::string domain = lj::kPreferencesDomain;
  if (ljp::Device::currentDevice().systemVersionFloat() >= 7.0f) {
    // The settings pane writes the file behind the service's back; make the service read it afresh.
    ljp::UserDefaults suite(domain);
    suite.synchronize();
  }

  auto& defaults = ljp::UserDefaults::standardUserDefaults();
  // Asks twice, as the settings are read on the device: once to test for the key, once for the value.
  auto apply = [&](const char16_t* key, const auto& use) {
    if (!defaults.objectForKeyInDomain(key, domain)) return;
    if (auto value = defaults.objectForKeyInDomain(key, domain)) use(*value);
  };

  apply(u"favouritesGridMode", [&](const ljp::PlistValue& v) { setFavouritesLayoutMode(v.intValue()); });
  apply(u"recentsGridMode", [&](const ljp::PlistValue& v) { setRecentsLayoutMode(v.intValue()); });
  // The stored keys say whether to show the panels, despite their names.
  apply(u"favouritesHidden", [&](const ljp::PlistValue& v) { setFavouritesHidden(!v.boolValue()); });
  apply(u"recentsHidden", [&](const ljp::PlistValue& v) { setRecentsHidden(!v.boolValue()); });
  apply(u"showCursor", [&](const ljp::PlistValue& v) {
    if (cursor_) cursor_->setHidden(!v.boolValue());
  });
  apply(u"showClose", [&](const ljp::PlistValue& v) {
    if (closeButton_) closeButton_->setAlpha(v.boolValue() ? 0.05 : 1.0);
  });
  apply(u"sideMode", [&](const ljp::PlistValue& v) { setSideMode(v.intValue()); });
  apply(u"useLegacyBlur", [&](const ljp::PlistValue& v) { setUseLegacyBlur(v.boolValue()); });
  apply(u"useLightBlur", [&](const ljp::PlistValue& v) { setUseLightBlur(v.boolValue()); });
  apply(u"useAnimation", [&](const ljp::PlistValue& v) { setUseAnimation(v.boolValue()); });
  apply(u"whiteTheme", [&](const ljp::PlistValue& v) { globalWhiteTheme = v.boolValue(); });
  apply(u"showBundleIdentifiers",
        [&](const ljp::PlistValue& v) { globalShowBundleIdentifiers = v.boolValue(); });
  apply(u"groupNonStandardLetters",
        [&](const ljp::PlistValue& v) { setGroupNonStandardLetters(v.boolValue()); });
  apply(lj::kLetterIndexKey, [&](const ljp::PlistValue& v) { useLetterIndexSetting(v); });
}

void LJView::useLetterIndexSetting(const ljp::PlistValue& value) {
  const auto* setting = value.as<std::u16string>();
  if (!setting) {
    ljp::log("letterIndex is not a locale's name (a string); letters filed by first character");
    return;
  }
  if (setting->empty()) return;
  const bool user = *setting == lj::kUserLocaleWord;
  const std::string name = user ? lj::LetterIndex::userLocale() : ljp::utf8FromUtf16(*setting);
  auto index = lj::LetterIndex::forLocale(name);
  if (!index) {
    // Another program may have stored anything; the line names no more of it than a locale's name needs.
    constexpr std::size_t kShown = 64;
    const std::string shown = user ? name : ljp::utf8FromUtf16(setting->substr(0, kShown));
    ljp::log("letterIndex: " + std::string(user ? "the user's locale " : "") + "\"" + shown +
             (!user && setting->size() > kShown ? "...\"" : "\"") +
             " is not a locale ICU knows; letters filed by first character");
    return;
  }
  setLetterIndex(std::move(index), *setting);
}
