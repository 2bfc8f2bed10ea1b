// Gives what the store tests used before test support moved into tests/support: include the headers there
// directly in new tests. Remove once no test includes this one.
#pragma once

#include "ChildProcess.h"
#include "Files.h"
#include "FormerNames.h"
#include "PythonPlist.h"
#include "TempDir.h"
