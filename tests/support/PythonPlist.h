// Gives runPython and writePlistWithPython: Python's own property-list module, run as a separate program, to
// write stores the launcher did not write itself and to check the ones it did.
#pragma once

#include <string>
#include <vector>

#include "ChildProcess.h"

namespace lj::test {

// Runs a Python program with plistlib, sys, datetime and math imported; sys.argv[1:] are `args`.
inline ProcessResult runPython(const std::string& program, const std::vector<std::string>& args = {}) {
  std::vector<std::string> argv{LJ_PYTHON3, "-c", "import plistlib, sys, datetime, math\n" + program};
  argv.insert(argv.end(), args.begin(), args.end());
  return runProcess(argv);
}

inline bool pythonAvailable() {
  static const bool available = runPython("pass").exitStatus == 0;
  return available;
}

// Writes `dict` (a Python dict literal) to `path` as an XML or a binary property list.
inline ProcessResult writePlistWithPython(const std::string& dict, const std::string& path,
                                          bool binary = false) {
  return runPython("with open(sys.argv[1], 'wb') as f:\n    plistlib.dump(" + dict + ", f, fmt=plistlib." +
                       (binary ? "FMT_BINARY" : "FMT_XML") + ")\n",
                   {path});
}

}  // namespace lj::test
