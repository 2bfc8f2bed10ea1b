#include <chrono>

#include "common/Identity.h"
#include "controller/LetterjumpController.h"
#include "platform/base/Log.h"
#include "platform/base/Paths.h"
#include "platform/store/PreferencesStore.h"

namespace {

constexpr std::size_t kRecentsLimit = 10;  // reaching this many drops the oldest, so nine are kept
// A launch must not wait on a store another program keeps locked.
constexpr std::chrono::milliseconds kLockPatience{500};

}  // namespace

void LetterjumpController::addRecentApp(const LJAppPtr& app) {
  if (!app || app->displayIdentifier().empty()) return;  // nothing to remember
  const std::u16string identifier = app->displayIdentifier();
  const ljp::PreferencesStore store(ljp::Paths::map(lj::kPreferencesPath));

  auto addIdentifier = [&](ljp::PlistDictionary& prefs) {
    ljp::PlistArray recents;
    auto stored = prefs.get(lj::kRecentsKey);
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
    prefs.set(lj::kRecentsKey, ljp::PlistValue::array(std::move(recents)));
    return true;
  };

  // A store that cannot be read is kept aside, never overwritten; a write that cannot be made is not the
  // launch's concern: the old store stays whole, the launch goes ahead and the log says why.
  const auto outcome = store.update(addIdentifier, ljp::PreferencesStore::OnDamage::KeepAside, kLockPatience);
  if (!outcome.written) ljp::log("Letterjump: recents not saved: " + outcome.problem);
  if (!outcome.note.empty()) ljp::log("Letterjump: " + outcome.note);
}

void LetterjumpController::addRecentAppId(const std::u16string& identifier) {
  auto app = std::make_shared<LJApp>();
  app->setDisplayIdentifier(identifier);
  addRecentApp(app);
}
