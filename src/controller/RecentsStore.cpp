#include <sys/stat.h>

#include <cstdio>

#include "controller/LetterjumpController.h"
#include "platform/Paths.h"
#include "platform/PropertyList.h"

namespace {

constexpr std::size_t kRecentsLimit = 10;  // reaching this many drops the oldest, so nine are kept

bool fileExists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

}  // namespace

void LetterjumpController::addRecentApp(const LJAppPtr& app) {
  if (!app || app->displayIdentifier().empty()) return;  // nothing to remember
  const std::u16string identifier = app->displayIdentifier();
  const std::string path = ljp::Paths::map(kLetterjumpPreferencesPath);

  // The settings tool rewrites the same file; the lock keeps either from losing the other's change.
  ljp::StoreLock lock(path);
  ljp::PlistFormat format = ljp::PlistFormat::Xml;
  auto prefs = ljp::PropertyListFile::readDictionary(path, &format);
  if (!prefs) {
    // A store that exists but cannot be read may still hold the user's settings: keep it beside the new one.
    if (fileExists(path)) std::rename(path.c_str(), (path + ".unreadable").c_str());
    prefs.emplace();
    format = ljp::PlistFormat::Xml;
  }

  ljp::PlistArray recents;
  auto stored = prefs->get(u"LJRecents");
  if (const auto* list = stored ? stored->as<ljp::PlistArray>() : nullptr) {
    recents = *list;
    bool present = false;
    for (const auto& item : recents) {
      const auto* text = item ? item->as<std::u16string>() : nullptr;
      if (text && *text == identifier) {
        present = true;
        break;
      }
    }
    if (!present) {
      recents.push_back(ljp::PlistValue::string(identifier));
      if (recents.size() >= kRecentsLimit) recents.erase(recents.begin());
    }
  } else {
    recents.push_back(ljp::PlistValue::string(identifier));
  }
  prefs->set(u"LJRecents", ljp::PlistValue::array(std::move(recents)));

  // A failed write is not the launch's concern: the old store stays whole and the launch goes ahead.
  ljp::PropertyListFile::writeAtomically(path, *ljp::PlistValue::dictionary(std::move(*prefs)), format);
}

void LetterjumpController::addRecentAppId(const std::u16string& identifier) {
  auto app = std::make_shared<LJApp>();
  app->setDisplayIdentifier(identifier);
  addRecentApp(app);
}
