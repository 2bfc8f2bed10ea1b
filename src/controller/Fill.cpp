#include "controller/LetterjumpController.h"

// Placeholder body until the catalogue fill lands.
void LetterjumpController::fill() {}
