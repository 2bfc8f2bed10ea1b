#include "demo/HeadlessDemo.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <sstream>
#include <vector>

#include "base/ShownViews.h"
#include "platform/base/Utf.h"
#include "platform/toolkit/Window.h"
#include "script/Script.h"

namespace host {
namespace {

namespace fs = std::filesystem;

// The visible view held under that field name in the topmost visible window that has one.
std::shared_ptr<ljp::View> findShown(const std::string& name) {
  return findInShownWindows([&name](const ljp::View& view) { return view.name() == name; },
                            HiddenViews::Skipped);
}

// The visible entries of a list, top to bottom as they were added.
std::vector<std::shared_ptr<ljp::View>> entriesOf(const ljp::View& list) {
  std::vector<std::shared_ptr<ljp::View>> entries;
  for (const auto& sub : list.subviews())
    if (sub && !sub->isHidden() && std::string_view(sub->className()) == "LJPanel") entries.push_back(sub);
  return entries;
}

// The centre of a view as a point on the screen.
ljp::Point screenCentre(const ljp::View& view) {
  const ljp::Rect b = view.bounds();
  ljp::Point p = view.convertPointToView({b.x() + b.width() / 2, b.y() + b.height() / 2}, nullptr);
  if (auto window = view.window()) p = window->pointToSuperview(p);
  return {std::round(p.x), std::round(p.y)};
}

class Demo {
 public:
  Demo(Script& script, const Script::RenderFunction& render, fs::path folder, std::ostream& log)
      : script_(script), render_(render), folder_(std::move(folder)), log_(log) {}

  int run() {
    std::error_code ec;
    fs::create_directories(folder_, ec);
    if (ec || !fs::is_directory(folder_, ec)) return fail("cannot make the folder " + folder_.string());

    if (!line("activate") || !line("wait 0.4") || !picture("1-trigger")) return 2;

    auto strip = findShown("alphabetPanel");
    auto letters = strip ? entriesOf(*strip) : std::vector<std::shared_ptr<ljp::View>>{};
    if (letters.empty())
      return fail("the launcher shows no letters: the catalogue has no application to launch");
    // A letter a third of the way down, so that its list has room on both sides.
    const ljp::Point letter = screenCentre(*letters[letters.size() / 3]);
    if (!touch("down", letter) || !line("wait 0.1") || !picture("2-letter")) return 2;

    auto sublist = findShown("alphabetPanelSublist");
    auto apps = sublist ? entriesOf(*sublist) : std::vector<std::shared_ptr<ljp::View>>{};
    if (apps.empty()) return fail("the letter's list did not open");
    const ljp::Point app = screenCentre(*apps.front());
    // Sideways out of the strip first, so that the finger does not pick another letter on its way.
    if (!touch("move", {(letter.x + app.x) / 2, letter.y}) || !touch("move", {app.x, letter.y}) ||
        !touch("move", app) || !line("wait 0.1") || !picture("3-list"))
      return 2;
    if (!touch("up", app) || !line("wait 0.4")) return 2;
    const auto& card = script_.host().homeScreen().card();
    if (!card) return fail("the lift launched nothing");
    log_ << "letterjump: launched " << ljp::utf8FromUtf16(card->name) << " ("
         << ljp::utf8FromUtf16(card->identifier)
         << "): the demo starts no application, it shows the application's card" << std::endl;
    if (!picture("4-launched")) return 2;

    std::ofstream saved(folder_ / "demo.script");
    saved << transcript_.str();
    log_ << "letterjump: the pictures of each step are in " << folder_.string() << "\n";
    return 0;
  }

 private:
  int fail(const std::string& message) {
    log_ << "letterjump: the demo stops: " << message << "\n";
    return 2;
  }

  bool line(const std::string& text) {
    log_ << "> " << text << std::endl;
    std::optional<Script::Command> command;
    std::string error;
    if (!Script::parseLine(text, &command, &error) || (command && !script_.execute(*command, &error))) {
      fail(text + ": " + error);
      return false;
    }
    transcript_ << text << "\n";
    return true;
  }

  bool touch(const char* phase, ljp::Point p) {
    std::ostringstream text;
    text << phase << " " << p.x << " " << p.y;
    return line(text.str());
  }

  // Drawn straight into the folder, whose name may hold spaces that a script line cannot; the saved script
  // writes the same pictures into the folder it is run from.
  bool picture(const std::string& step) {
    const std::string file = step + ".png";
    log_ << "> render " << file << std::endl;
    std::string error;
    if (!render_ || !render_((folder_ / file).string(), 0, &error)) {
      fail("render " + file + ": " + error);
      return false;
    }
    transcript_ << "render " << file << "\n";
    return true;
  }

  Script& script_;
  const Script::RenderFunction& render_;
  fs::path folder_;
  std::ostream& log_;
  std::ostringstream transcript_;
};

}  // namespace

int runHeadlessDemo(Script& script, const Script::RenderFunction& render, const std::string& folder,
                    std::ostream& log) {
  return Demo(script, render, fs::absolute(folder), log).run();
}

}  // namespace host
