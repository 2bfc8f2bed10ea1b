// Must not build: the services sit above the toolkit, which may not name them.
#include "platform/toolkit/Window.h"
#include "platform/services/Application.h"
