/*
 * Turns the command line into an Options value, or into one message saying which argument is
 * wrong. The arguments are walked once from left to right; each is split into a name and an
 * optional inline value, and the branch for that name takes its value, checks it and stores it. A
 * repeated option with a value replaces the earlier one. The first problem ends the parse, and the
 * caller's Options is written only when everything has passed.
 */
#include "script/Options.h"

#include <charconv>
#include <cmath>
#include <filesystem>
#include <system_error>

#include "script/Numbers.h"

namespace {

namespace fs = std::filesystem;

// Accepts whatever exists and is not a folder, pipes and devices included, which a test for
// regular files would refuse. An error while looking counts as not existing.
bool isExistingNonDirectory(const std::string& path) {
  std::error_code ec;
  auto status = fs::status(path, ec);
  return !ec && fs::exists(status) && !fs::is_directory(status);
}

// Splits at the first x, so "375x667" gives 375 by 667, while "none" empties the optional. A
// refused value leaves *out as it was.
bool parseScreen(const std::string& value, std::optional<ljp::Size>* out) {
  if (value == "none") {
    *out = std::nullopt;
    return true;
  }
  auto x = value.find('x');
  if (x == std::string::npos) return false;
  double w = 0, h = 0;
  if (!parseFiniteNumber(std::string_view(value).substr(0, x), &w) ||
      !parseFiniteNumber(std::string_view(value).substr(x + 1), &h))
    return false;
  // Written as a negated comparison so that a NaN would be refused along with zero and negative
  // sizes.
  if (!(w > 0) || !(h > 0)) return false;
  *out = ljp::Size{w, h};
  return true;
}

}  // namespace

bool Options::parse(const std::vector<std::string>& args, Options* out, std::string* error) {
  Options o;
#ifdef LJ_DEFAULT_MODULES_DIR
  // The folder set at build time is only a starting value: --modules replaces it, and unlike that
  // option's value it is not checked here.
  o.modules = LJ_DEFAULT_MODULES_DIR;
#endif
  // Returns false so that a caller can store the message and leave in one statement.
  auto fail = [&](const std::string& message) {
    *error = message;
    return false;
  };

  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string name = args[i];
    std::optional<std::string> inlineValue;
    // Only the first = splits, so "--prefs=a=b" names --prefs with the value "a=b". Words without
    // the leading dashes stay whole.
    if (auto eq = name.find('='); name.rfind("--", 0) == 0 && eq != std::string::npos) {
      inlineValue = name.substr(eq + 1);
      name = name.substr(0, eq);
    }
    auto flag = [&]() {
      if (inlineValue) return fail("option " + name + " takes no value");
      return true;
    };
    std::string value;
    // Prefers the inline value; otherwise it moves i on, so the loop does not read the value again
    // as an option. The next argument is taken whatever it looks like, which is how "--script -"
    // works.
    auto takeValue = [&]() {
      if (inlineValue) {
        value = *inlineValue;
        return true;
      }
      if (i + 1 >= args.size()) return fail("option " + name + " needs a value");
      value = args[++i];
      return true;
    };
    // Quotes value, so it may only be used once takeValue() has filled it.
    auto badValue = [&](const std::string& what) {
      return fail("option " + name + ": bad value \"" + value + "\" (" + what + ")");
    };

    if (name == "--headless") {
      if (!flag()) return false;
      o.headless = true;
    } else if (name == "--no-host-classes") {
      if (!flag()) return false;
      o.hostClasses = false;
    } else if (name == "--reduce-transparency") {
      if (!flag()) return false;
      o.reduceTransparency = true;
    } else if (name == "--help" || name == "-h") {
      if (!flag()) return false;
      o.help = true;
    } else if (name == "--script") {
      if (!takeValue()) return false;
      // An empty value can arrive as "--script=" or as an empty argument.
      if (value.empty()) return badValue("a file, or - for standard input");
      if (value != "-" && !isExistingNonDirectory(value))
        return fail("option --script: no such file: " + value);
      o.script = value;
    } else if (name == "--catalogue") {
      if (!takeValue()) return false;
      if (value.empty()) return badValue("demo, xdg or a catalogue file");
      if (value != "demo" && value != "xdg" && !isExistingNonDirectory(value))
        return fail("option --catalogue: no such file: " + value);
      o.catalogue = value;
    } else if (name == "--prefs") {
      if (!takeValue()) return false;
      // Existence is not tested, so a store file that has yet to be created can be named.
      if (value.empty()) return badValue("a file");
      o.prefs = value;
    } else if (name == "--modules") {
      if (!takeValue()) return false;
      // With an error code is_directory returns false instead of throwing.
      std::error_code ec;
      if (value.empty() || !fs::is_directory(value, ec))
        return fail("option --modules: no such folder: " + value);
      o.modules = value;
    } else if (name == "--screen") {
      if (!takeValue()) return false;
      if (!parseScreen(value, &o.screen)) return badValue("WxH in points, or none");
    } else if (name == "--machine") {
      if (!takeValue()) return false;
      if (value.empty()) return badValue("a hardware model such as iPhone9,3");
      o.machine = value;
    } else if (name == "--system-version") {
      if (!takeValue()) return false;
      if (value.empty()) return badValue("a version such as 12.4");
      o.systemVersion = value;
    } else if (name == "--idiom") {
      if (!takeValue()) return false;
      if (value == "phone")
        o.idiom = 0;
      else if (value == "tablet")
        o.idiom = 1;
      else if (value == "none")
        o.idiom = std::nullopt;
      else
        return badValue("phone, tablet or none");
    } else if (name == "--orientation") {
      if (!takeValue()) return false;
      if (!parseInteger(value, &o.orientation)) return badValue("an integer, 1 to 4");
    } else if (name == "--scale") {
      if (!takeValue()) return false;
      if (!parseFiniteNumber(value, &o.scale) || o.scale < 1 || o.scale > 4)
        return badValue("pixels per point, 1 to 4");
    } else if (name == "--demo") {
      if (!takeValue()) return false;
      if (value.empty()) return badValue("the folder for the pictures");
      o.demo = value;
    } else {
      // Shows the argument as typed, inline value included; i still points at it because no value
      // was taken.
      return fail("unknown option " + args[i]);
    }
  }
  // Checked after the loop so that the order of the two options makes no difference.
  if (o.headless && o.demo) return fail("options --headless and --demo do not go together");
  *out = std::move(o);
  return true;
}

std::string Options::usage() {
  // Nothing ties this text to parse(), so a new option, range or default has to be written here as
  // well.
  return "usage: letterjump [options]\n"
         "  --headless               no window: run the script, then exit\n"
         "  --script FILE            the script (- or none: standard input)\n"
         "  --catalogue SRC          demo, xdg or a catalogue file (default demo)\n"
         "  --prefs FILE             the preferences store file\n"
         "  --modules DIR            the folder whose modules are loaded at start\n"
         "  --screen WxH|none        the main screen's size in points (default 375x667)\n"
         "  --machine MODEL          the hardware model uname reports (default iPhone9,3)\n"
         "  --system-version V       the system version (default 12.4)\n"
         "  --idiom phone|tablet|none  the device idiom (default phone)\n"
         "  --orientation N          the host's interface orientation, 1 to 4 (default 1)\n"
         "  --no-host-classes        the host classes that report the orientation are absent\n"
         "  --reduce-transparency    the reduce-transparency option is on\n"
         "  --scale N                pixels per point of the window and of pictures, 1 to 4 (default 2)\n"
         "  --demo DIR               no window: one whole gesture, its pictures written into DIR\n";
}
