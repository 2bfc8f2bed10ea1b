// Must not build: the home screen lies below the script, which reads it for `dump`.
#include "home/HomeScreen.h"
#include "script/Script.h"
