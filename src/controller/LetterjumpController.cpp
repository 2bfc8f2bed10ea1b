#include "controller/LetterjumpController.h"

#include <cmath>
#include <utility>

#include "platform/base/Log.h"
#include "platform/services/Application.h"
#include "platform/services/Device.h"
#include "platform/services/Runtime.h"
#include "platform/toolkit/Screen.h"

namespace {

// The controller lives for the whole process: the slot is never destroyed, so no exit-time teardown can
// release it while the host still runs code.
std::shared_ptr<LetterjumpController>& sharedSlot() {
  static auto* slot = new std::shared_ptr<LetterjumpController>();
  return *slot;
}

// The widgets reach the controller as their delegate; asking for it creates the controller on first use.
[[maybe_unused]] const bool kDelegateProviderInstalled = [] {
  LJLauncherDelegate::setSharedProvider([] { return LetterjumpController::sharedInstance(); });
  return true;
}();

constexpr double kOverlayLevelAboveStatusBar = 60000000.0;
constexpr double kFadeInSeconds = 0.35;

// The host's interface orientation, asked of the home screen's own objects found by class name; 0 when they
// are not there.
long activeInterfaceOrientation(float systemVersion) {
  std::shared_ptr<ljp::Object> agent;
  if (systemVersion >= 11.0f) {
    if (auto* springBoard = ljp::Runtime::classNamed("SpringBoard")) {
      if (auto application = springBoard->sharedInstance()) agent = application->objectFor("pluginUserAgent");
    }
  } else if (auto* userAgent = ljp::Runtime::classNamed("SBUserAgent")) {
    agent = userAgent->sharedInstance();
  }
  return agent ? agent->integerFor("activeInterfaceOrientation") : 0;
}

}  // namespace

std::shared_ptr<LetterjumpController> LetterjumpController::sharedInstance() {
  auto& slot = sharedSlot();
  if (!slot) slot = std::make_shared<LetterjumpController>();
  return slot;
}

std::shared_ptr<LetterjumpController> LetterjumpController::existingInstanceForTesting() {
  return sharedSlot();
}

LetterjumpController::LetterjumpController() {
  ljp::log(std::string("init letterjump"));
}

void LetterjumpController::activatorReceiveEvent(ljp::Activator*, ljp::ActivationEvent*) {
  ljp::log(std::string("activator letterjump"));
  if (ljw_) {
    // A shown overlay stays as it is. A held window that is hidden is one that needAppUpdate rebuilt: show it
    // now, or the launcher could never be opened again.
    if (!ljw_->isHidden()) return;
  } else {
    create();
  }
  auto protector = sharedAs<LetterjumpController>();
  auto view = ljv_;
  auto window = ljw_;

  const float version = ljp::Device::currentDevice().systemVersionFloat();
  const long orientation = activeInterfaceOrientation(version);

  if (view) view->setTransform(ljp::AffineTransform::identity());

  ljp::Rect bounds = window ? window->bounds() : ljp::kZeroRect;
  ljp::Point center = window ? window->center() : ljp::Point{};
  double x = bounds.x(), y = bounds.y(), w = bounds.width(), h = bounds.height();
  double cx = center.x, cy = center.y;

  // Below 11.0 the host reports landscape with portrait-shaped bounds, except on a tablet from 9.0 on.
  if ((orientation == 3 || orientation == 4) && version < 11.0f) {
    const auto idiom = ljp::Device::currentDevice().userInterfaceIdiom();
    const bool tablet = version >= 9.0f && idiom && *idiom == ljp::kUserInterfaceIdiomPad;
    if (!tablet) {
      std::swap(w, h);
      std::swap(cx, cy);
    }
  }

  if (view) {
    switch (orientation) {
      case 2:
        view->setFrame(ljp::makeRect(x, y, w, h));
        view->figureOutHeights();
        view->setTransform(ljp::AffineTransform::rotation(M_PI));
        break;
      case 3:
      case 4:
        view->setFrame(ljp::makeRect(10, 10, w, h));
        view->setCenter({cy, cx});
        view->figureOutHeights();
        view->setTransform(ljp::AffineTransform::rotation(orientation == 3 ? M_PI_2 : -M_PI_2));
        break;
      default:
        view->setFrame(ljp::makeRect(x, y, w, h));
        view->figureOutHeights();
        break;
    }
  }

  setView(view);
  if (view) view->collapse();
  if (window) {
    window->setWindowLevel(ljp::kWindowLevelStatusBar + kOverlayLevelAboveStatusBar);
    window->setHidden(false);
    // A hardware keyboard's presses go to the shown overlay's view.
    window->makeKeyWindow();
  }
  if (view) view->becomeFirstResponder();

  if (view && view->shouldAnimateIn()) {
    view->setAlpha(0);
    ljp::View::animateWithDuration(kFadeInSeconds, [protector] {
      if (auto current = protector->ljv()) current->setAlpha(1.0);
    });
  }
}

void LetterjumpController::activatorReceiveDeactivateEvent(ljp::Activator*, ljp::ActivationEvent* event) {
  if (ljw_ && !ljw_->isHidden()) {
    deactivate();
    if (event) event->setHandled(true);
  } else if (event) {
    event->setHandled(false);
  }
}

void LetterjumpController::activate() {
  activatorReceiveEvent(nullptr, nullptr);
}

void LetterjumpController::deactivate() {
  ljp::log(std::string("Deactivate"));
  // Teardown can run from inside the view's own touch handling; the locals keep the view and the window
  // alive until this returns, and the caller keeps its own.
  auto protector = sharedAs<LetterjumpController>();
  auto view = std::move(ljv_);
  auto window = std::move(ljw_);
  if (view) {
    view->setBackgroundColor(std::nullopt);
    view->removeFromSuperview();
  }
  // Nothing of the overlay outlives its showing: the controller's own hold on the view goes too.
  if (this->view() == view) setView(nullptr);
  if (window) {
    window->setRootViewController(nullptr);
    window->setHidden(true);
  }
}

void LetterjumpController::openApp(const std::u16string& identifier) {
  auto protector = sharedAs<LetterjumpController>();
  ljp::Application::sharedApplication().launchApplicationWithIdentifier(identifier, false);
  deactivate();
}

void LetterjumpController::create() {
  auto self = sharedAs<LetterjumpController>();
  ljv_.reset();
  // A window let go while shown could outlive this hold (a finger on it keeps it), left on screen and
  // unreachable under the next overlay.
  if (auto old = std::move(ljw_)) old->setHidden(true);

  const auto screen = ljp::Screen::mainScreen();
  ljw_ = LJWindow::create(screen ? screen->bounds() : ljp::kZeroRect);
  ljv_ = LJView::create(ljp::makeRect(10, 10, 300, 300));
  if (ljv_) {
    ljv_->loadPreferences();
    ljv_->setupBackground();
    ljv_->setupColors();
    ljv_->setController(self);
  }
  fill();
  if (ljw_) ljw_->setRootViewController(self);
  needsToFill_ = true;
}

void LetterjumpController::needAppUpdate() {
  if (!ljv_) return;
  ljv_->setNeedsToReAddAllApps(true);
  create();
}

bool LetterjumpController::perform(std::string_view selector, const std::vector<std::u16string>& args) {
  if (selector == "start_automate" && args.empty()) {
    start_automate();
  } else if (selector == "needAppUpdate" && args.empty()) {
    needAppUpdate();
  } else if (selector == "addRecentAppId" && args.size() == 1) {
    addRecentAppId(args[0]);
  } else if (selector == "activate" && args.empty()) {
    activate();
  } else if (selector == "deactivate" && args.empty()) {
    deactivate();
  } else {
    return false;
  }
  return true;
}

void LetterjumpController::describe(ljp::Description& out) const {
  out.set("ljw", static_cast<bool>(ljw_));
  out.set("ljv", static_cast<bool>(ljv_));
  out.set("needsToFill", needsToFill_);
}
