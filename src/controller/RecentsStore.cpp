#include "controller/LetterjumpController.h"

// Placeholder bodies until the recents store lands.
void LetterjumpController::addRecentApp(const LJAppPtr&) {}
void LetterjumpController::addRecentAppId(const std::u16string& identifier) {
  addRecentApp(std::make_shared<LJApp>(std::u16string(), identifier, nullptr));
}
