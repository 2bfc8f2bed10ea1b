// The home-screen host inside a benchmark's own process: the host's start-up, its xdg catalogue on a
// generated desktop, and its script commands, with what it prints caught instead of written out.
#pragma once

#include <benchmark/benchmark.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Host.h"
#include "base/Dump.h"
#include "platform/base/Geometry.h"
#include "script/Script.h"

class BenchHost {
 public:
  // Reads `--apps=N` (else `defaultApplications`) from the arguments, then runs the benchmarks named by the
  // rest of them. The host itself starts at the first call of shared().
  static int runBenchmarks(int argc, char** argv, int defaultApplications);
  // The process's one host, on a desktop of as many applications as the command line asked for. A host that
  // cannot start ends the process with a message: no figure is better than a figure of nothing.
  static BenchHost& shared();

  ~BenchHost();
  BenchHost(const BenchHost&) = delete;
  BenchHost& operator=(const BenchHost&) = delete;

  int applications() const { return applications_; }

  // Script lines, one per line, parsed once; a bad line ends the process with a message.
  static std::vector<host::Script::Command> parse(std::string_view lines);
  // Runs the commands as the host runs script lines and returns what they printed.
  std::string run(const std::vector<host::Script::Command>& commands);
  std::string run(std::string_view lines) { return run(parse(lines)); }
  // One command whose output, if any, goes to standard output: for the smallest steps, where catching it
  // would cost more than the step.
  void execute(const host::Script::Command& command);

  // The lines of one launcher cycle as a finger does it: the trigger, a touch on a letter, a slide into its
  // list, a lift on an application (which launches it), and the teardown. Empty when the screen offers no
  // such gesture.
  std::string cycleScript();
  // The cycle's commands, parsed; empty, with the benchmark told why, when the screen offers no cycle.
  std::vector<host::Script::Command> cycleCommands(benchmark::State& state);

  // The screen's state, as the `dump` line prints it.
  static host::Dump::Json dump();
  // The centre in screen points of the entry of the named list whose text is `text`; nothing when there is
  // none. The overlay must not be turned.
  static std::optional<ljp::Point> entryCentre(const host::Dump::Json& dump, const std::string& list,
                                               const std::string& text);
  // The texts of the named list's entries, in order.
  static std::vector<std::string> entryTexts(const host::Dump::Json& dump, const std::string& list);
  // "X Y" for a script line.
  static std::string words(ljp::Point point);

  // The process's resident size, in KiB.
  static long residentKiB();

 private:
  explicit BenchHost(int applications);
  void removeFiles();

  int applications_;
  std::string folder_;
  std::optional<host::Host> host_;
  std::optional<host::Script> script_;
};
