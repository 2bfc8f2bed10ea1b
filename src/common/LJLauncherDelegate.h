// What the launcher's widgets ask of whoever embeds them: open an application, remember a recent one, close
// the overlay. The embedder installs a provider, so the widgets never name the object that does the work.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "common/LJApp.h"

class LJLauncherDelegate {
 public:
  using Provider = std::function<std::shared_ptr<LJLauncherDelegate>()>;

  virtual ~LJLauncherDelegate() = default;

  // Launches the application and closes the overlay.
  virtual void openApp(const std::u16string& identifier) = 0;
  // Adds the application to the stored recents.
  virtual void addRecentApp(const LJAppPtr& app) = 0;
  // Closes the overlay.
  virtual void deactivate() = 0;

  // Installs the process-wide provider, replacing any earlier one; an empty one removes it.
  static void setSharedProvider(Provider provider);
  // Asks the provider, which may create the delegate on first use; nullptr without a provider.
  static std::shared_ptr<LJLauncherDelegate> shared();
};
