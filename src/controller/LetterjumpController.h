// The launcher's single controller: it listens for activation events, builds, shows and tears down the
// overlay, fills it from the catalogue, launches applications, keeps the stored recents and can exercise the
// launcher by itself.
#pragma once

#include <memory>
#include <string>

#include "common/Identity.h"
#include "common/LJApp.h"
#include "common/LJLauncherDelegate.h"
#include "controller/FilledCatalogue.h"
#include "controller/LJWindow.h"
#include "platform/services/Activator.h"
#include "platform/toolkit/ViewController.h"
#include "view/LJView.h"

class LetterjumpController : public ljp::ViewController,
                             public ljp::ActivationListener,
                             public LJLauncherDelegate {
 public:
  // The one controller of the process, created on first use and never released.
  static std::shared_ptr<LetterjumpController> sharedInstance();
  // The controller if it exists yet, without creating it.
  static std::shared_ptr<LetterjumpController> existingInstanceForTesting();

  LetterjumpController();
  const char* className() const override { return "LetterjumpController"; }

  // Activation (LetterjumpController.cpp).
  void activatorReceiveEvent(ljp::Activator* activator, ljp::ActivationEvent* event) override;
  void activatorReceiveDeactivateEvent(ljp::Activator* activator, ljp::ActivationEvent* event) override;
  void activate();
  void deactivate() override;
  void openApp(const std::u16string& identifier) override;
  void create();
  void needAppUpdate();
  int supportedInterfaceOrientations() const override { return ljp::kInterfaceOrientationMaskPortrait; }
  bool shouldAutorotate() const override { return false; }

  // Catalogue fill (Fill.cpp).
  void fill();

  // Recents store (RecentsStore.cpp).
  void addRecentApp(const LJAppPtr& app) override;
  void addRecentAppId(const std::u16string& identifier);

  // Automation driver (Automation.cpp).
  void start_automate();
  void automate();
  void maybegoagain();

  const std::shared_ptr<LJWindow>& ljw() const { return ljw_; }
  const std::shared_ptr<LJView>& ljv() const { return ljv_; }
  bool needsToFill() const { return needsToFill_; }

  bool perform(std::string_view selector, const std::vector<std::u16string>& args) override;
  void describe(ljp::Description& out) const override;

 private:
  std::shared_ptr<LJWindow> ljw_;
  std::shared_ptr<LJView> ljv_;
  bool needsToFill_{false};
  // What the last fill made, for the next one.
  FilledCatalogue filled_;
};

// The start-up callback: creates the controller and registers it as the activation listener.
void letterjumpDidFinishLaunching();
