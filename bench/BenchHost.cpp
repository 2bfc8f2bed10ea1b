/*
 * Keeps one launcher host alive in the benchmark's process and drives it with script lines. The
 * command line settles the desktop's size first; the first request for the shared host then builds
 * the desktop, points the environment at a temporary folder and starts the host, which keeps its
 * state from one benchmark to the next. Text lines become commands, commands change the screen,
 * and the dumped screen yields the coordinates for further lines. Errors in set-up or in a command
 * end the process.
 */
#include "BenchHost.h"

#include "icons/IconDecoder.h"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "render/Renderer.h"

namespace {

// Read once, when shared() builds the host; a later change has no effect on it.
int gApplications = 0;

[[noreturn]] void fail(const std::string& message) {
  std::cerr << "benchmark host: " << message << std::endl;
  std::exit(1);
}

// Makes one shell word of a path with spaces; the path itself must hold no single quote, which
// would end the quoting early.
std::string quoted(const std::string& word) {
  return "'" + word + "'";
}

// Sends what the host prints to a string while the commands run, and back to standard output after.
class CaughtOutput {
 public:
  CaughtOutput() : previous_(std::cout.rdbuf(caught_.rdbuf())) {}
  ~CaughtOutput() { std::cout.rdbuf(previous_); }
  std::string text() const { return caught_.str(); }

 private:
  // Declared before previous_, because the constructor takes this stream's buffer while it
  // initialises previous_.
  std::ostringstream caught_;
  std::streambuf* previous_;
};

}  // namespace

int BenchHost::runBenchmarks(int argc, char** argv, int defaultApplications) {
  gApplications = defaultApplications;
  // The benchmark programs lie apart from the host's; icons are decoded by the service built with them.
  host::IconDecoder::setSharedProgramForTesting(LJ_ICON_PROGRAM);
  std::vector<char*> rest;
  for (int i = 0; i < argc; ++i) {
    if (i > 0 && std::strncmp(argv[i], "--apps=", 7) == 0) {
      char* end = nullptr;
      // The number starts after the 7 characters of "--apps=". "--apps=300x" fails because parsing
      // stops at the x, and "--apps=" because it yields 0.
      const long count = std::strtol(argv[i] + 7, &end, 10);
      if (*end != '\0' || count < 1 || count > 1000000) fail(std::string("bad option ") + argv[i]);
      gApplications = static_cast<int>(count);
    } else {
      rest.push_back(argv[i]);
    }
  }
  int count = static_cast<int>(rest.size());
  // Initialize takes out the flags it knows and lowers count, so whatever is left besides the
  // program's name is an unknown option.
  benchmark::Initialize(&count, rest.data());
  if (benchmark::ReportUnrecognizedArguments(count, rest.data())) return 2;
  benchmark::AddCustomContext("applications", std::to_string(gApplications));
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

// The host stays alive until the process ends, as it does in the host program (the module's objects outlive
// any destructor order); only its generated files go at exit.
BenchHost& BenchHost::shared() {
  static BenchHost* host = [] {
    auto* made = new BenchHost(gApplications);
    // atexit takes a plain function, so the lambda captures nothing and reaches the host through
    // shared(), which is complete by the time the process exits.
    std::atexit([] { shared().removeFiles(); });
    return made;
  }();
  return *host;
}

BenchHost::BenchHost(int applications) : applications_(applications) {
  namespace fs = std::filesystem;
  // A writable array, since mkdtemp puts the folder's real name over the X's.
  char pattern[] = "/tmp/ljbench-XXXXXX";
  if (!::mkdtemp(pattern)) fail("cannot make a temporary folder");
  folder_ = pattern;
  // The generated desktop is kept between runs (see xdg_fixture.kept); only this run's own files go at exit.
  const std::string desktop = LJ_BENCH_FIXTURES "/desktop-" + std::to_string(applications);
  // The script's standard output is dropped to keep it out of the benchmark's report; its error
  // messages still show.
  const std::string command = quoted(LJ_PYTHON3) + " " + quoted(LJ_BENCH_DIR "/xdg_fixture.py") + " --kept " +
                              std::to_string(applications) + " " + quoted(LJ_BENCH_FIXTURES) + " >/dev/null";
  if (std::system(command.c_str()) != 0) {
    // The exit handler is registered only after this constructor returns, and fail() runs no
    // destructor for this object, so the folder is removed here.
    std::error_code ec;
    fs::remove_all(folder_, ec);
    fail("cannot write the desktop: " + command);
  }
  // The folders and variables must be in place before the host is built and started below.
  for (const char* sub : {"home", "cache", "device"}) fs::create_directories(folder_ + "/" + sub);
  ::setenv("XDG_DATA_DIRS", desktop.c_str(), 1);
  ::setenv("XDG_DATA_HOME", (folder_ + "/home").c_str(), 1);
  ::setenv("XDG_CACHE_HOME", (folder_ + "/cache").c_str(), 1);
  ::setenv("LETTERJUMP_DEVICE_ROOT", (folder_ + "/device").c_str(), 1);

  host::Options options;
  std::string error;
  // The benchmark programs lie apart from the host's, so the built module folder is named.
  if (!host::Options::parse({"--headless", "--catalogue", "xdg", "--modules", LJ_MODULES_DIR}, &options,
                            &error))
    fail(error);
  host_.emplace(options);
  host::installSnapshotProvider();
  // Start-up messages would otherwise land in the benchmark's report.
  CaughtOutput output;
  if (!host_->start(&error)) fail(error);
  script_.emplace(*host_);
}

BenchHost::~BenchHost() {
  removeFiles();
}

void BenchHost::removeFiles() {
  // With an error code a failed removal does not throw during exit. Clearing the path makes a
  // second call do nothing.
  std::error_code ec;
  if (!folder_.empty()) std::filesystem::remove_all(folder_, ec);
  folder_.clear();
}

std::vector<host::Script::Command> BenchHost::parse(std::string_view lines) {
  std::vector<host::Script::Command> commands;
  while (!lines.empty()) {
    const auto end = lines.find('\n');
    const auto line = lines.substr(0, end);
    // npos + 1 wraps to 0, so without this test a last line with no newline would be read again
    // for ever.
    lines = end == std::string_view::npos ? std::string_view() : lines.substr(end + 1);
    std::optional<host::Script::Command> command;
    std::string error;
    if (!host::Script::parseLine(line, &command, &error)) fail(std::string(line) + ": " + error);
    // A line can parse without error and still hold no command; it is skipped.
    if (command) commands.push_back(*command);
  }
  return commands;
}

std::string BenchHost::run(const std::vector<host::Script::Command>& commands) {
  CaughtOutput output;
  for (const auto& command : commands) {
    std::string error;
    if (!script_->execute(command, &error)) fail(error);
  }
  return output.text();
}

// The points are learnt from the screen itself: the strip's middle letter and the first application of its
// list.
std::string BenchHost::cycleScript() {
  // Rehearses the gesture on the live screen, because the list's entries can be located only while
  // a finger holds the letter.
  run("activate\nwait 0.5\n");
  const auto shown = dump();
  const auto strip = entryTexts(shown, "alphabetPanel");
  // The middle of 26 letters is index 13; a single letter gives index 0.
  const auto letter =
      strip.empty() ? std::nullopt : entryCentre(shown, "alphabetPanel", strip[strip.size() / 2]);
  if (!letter) return {};
  const std::string down = "down " + words(*letter) + "\nmove " + words({letter->x, letter->y + 1}) + "\n";
  run(down);
  const auto opened = dump();
  const auto sublist = entryTexts(opened, "alphabetPanelSublist");
  const auto app = sublist.empty() ? std::nullopt : entryCentre(opened, "alphabetPanelSublist", sublist[0]);
  // Ends the touch on the letter and closes the overlay before the check below, so a missing
  // application leaves no finger down.
  run("up " + words(*letter) + "\ndeactivate\nwait 0.5\n");
  if (!app) return {};
  const std::string lift = words(*app);
  // With the letter at 10 20 and the application at 100 50, the touch goes down at 10 20, moves to
  // 10 21, then to 100 50, and lifts there.
  return "activate\nwait 0.5\n" + down + "move " + lift + "\nup " + lift + "\nwait 0.5\n";
}

void BenchHost::execute(const host::Script::Command& command) {
  std::string error;
  if (!script_->execute(command, &error)) fail(error);
}

host::Dump::Json BenchHost::dump() {
  return host::Dump::state();
}

namespace {

// The named view in the visible windows, the topmost window's first.
const host::Dump::Json* findList(const host::Dump::Json& dump, const std::string& name) {
  // Used as a stack: the last window is taken first, and its whole tree is searched before the
  // next window. The pointers lead into dump, which must outlive the result.
  std::vector<const host::Dump::Json*> pending;
  for (const auto& window : dump["windows"])
    if (!window["hidden"].get<bool>()) pending.push_back(&window);
  while (!pending.empty()) {
    const auto* view = pending.back();
    pending.pop_back();
    if (view->contains("name") && (*view)["name"] == name) return view;
    if (view->contains("subviews"))
      for (const auto& sub : (*view)["subviews"]) pending.push_back(&sub);
  }
  return nullptr;
}

}  // namespace

std::optional<ljp::Point> BenchHost::entryCentre(const host::Dump::Json& dump, const std::string& list,
                                                 const std::string& text) {
  const auto* found = findList(dump, list);
  if (!found) return std::nullopt;
  for (const auto& entry : (*found)["subviews"]) {
    if (entry["class"] != "LJPanel" || entry["text"] != text) continue;
    // An entry's centre is relative to its list, so the list's origin is added: 300 40 and 25 10
    // give 325 50.
    return ljp::Point{(*found)["frame"][0].get<double>() + entry["center"][0].get<double>(),
                      (*found)["frame"][1].get<double>() + entry["center"][1].get<double>()};
  }
  return std::nullopt;
}

std::vector<std::string> BenchHost::entryTexts(const host::Dump::Json& dump, const std::string& list) {
  std::vector<std::string> texts;
  // A list that is not found gives the same empty result as one with no visible entries.
  if (const auto* found = findList(dump, list)) {
    for (const auto& entry : (*found)["subviews"])
      if (entry["class"] == "LJPanel" && !entry["hidden"].get<bool>()) texts.push_back(entry["text"]);
  }
  return texts;
}

std::string BenchHost::words(ljp::Point point) {
  std::ostringstream out;
  // 17 significant digits carry a double through text unchanged; the default 6 would turn 123.4567
  // into 123.457.
  out.precision(17);
  out << point.x << ' ' << point.y;
  return out.str();
}

long BenchHost::residentKiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    // Tests for the prefix, then skips its 6 characters; strtol passes over the blanks and stops
    // before the unit.
    if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  }
  // Reached when the file cannot be read or has no such line.
  return -1;
}

std::vector<host::Script::Command> BenchHost::cycleCommands(benchmark::State& state) {
  // The rehearsal and the parsing happen once here, so callers time only the replayed commands.
  const std::string script = cycleScript();
  if (script.empty()) {
    state.SkipWithError("the strip or the letter's list is empty");
    return {};
  }
  return parse(script);
}
