/*
 * Defines the shared flags, constant-initialised before any dynamic initialiser can read them.
 */
#include "common/Globals.h"

bool globalWhiteTheme = false;
bool globalShowBundleIdentifiers = false;
