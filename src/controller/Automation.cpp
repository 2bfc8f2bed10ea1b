#include "controller/LetterjumpController.h"

// Placeholder bodies until the automation driver lands.
void LetterjumpController::start_automate() {}
void LetterjumpController::automate() {}
void LetterjumpController::maybegoagain() {}
