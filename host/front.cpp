// The `letterjump` program: the resident host's commands (`--trigger`, `--hide`, `--quit`), which a key bound
// to the launcher runs, answered here with nothing but the C and C++ runtimes loaded; every other use is the
// host program's, which replaces this process (the same pid, arguments, output and exit status). Loading the
// host's libraries (cairo, pango, GLib, ICU, libplist and the rest) costs more than a frame at every start,
// which a trigger cannot spend.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/HeapPages.h"
#include "cli/InstallLayout.h"
#include "cli/Options.h"
#include "resident/ControlCommand.h"

int main(int argc, char** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  // The same parse as the host's: a command line it would refuse, or one that asks for help or the version
  // as well as a command, goes to the host, which says and does what it always did.
  host::Options options;
  std::string error;
  const bool parsed = host::Options::parse(args, &options, &error);
  if (parsed && !options.help && !options.version && options.command != host::Options::Command::None)
    return host::runControlCommand(options, args);

  // A resident host starts once and keeps what it allocates: huge pages would only add to what it holds.
  if (!(parsed && options.resident)) host::askForHugeHeapPages();
  const std::string program = host::defaultHostProgram();
  char name[] = "letterjump";
  char* fallback[] = {name, nullptr};
  ::execv(program.c_str(), argc > 0 ? argv : fallback);
  std::fprintf(stderr, "letterjump: cannot run the host program %s: %s\n",
               program.empty() ? "(not found)" : program.c_str(), std::strerror(errno));
  return 1;
}
