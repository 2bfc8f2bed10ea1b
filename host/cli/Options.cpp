/*
 * Turns the argument words into a checked Options by way of one table. Each word is looked up in
 * kOptions and its row's apply writes into a local Options; rules that span several options are
 * checked after the last word, and only then does the result reach the caller. The usage text is
 * built from the same table, so a new row with a help line is both accepted and listed.
 */
#include "cli/Options.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "cli/InstallLayout.h"
#include "cli/Numbers.h"

namespace host {

namespace {

namespace fs = std::filesystem;

// Anything but a folder passes, so a pipe or a device serves as well as a regular file. A link is
// followed to its target, and a path whose status cannot be had gives false instead of an
// exception.
bool isExistingNonDirectory(const std::string& path) {
  std::error_code ec;
  auto status = fs::status(path, ec);
  return !ec && fs::exists(status) && !fs::is_directory(status);
}

// Splits at the first x: 375x667 gives 375 and 667, while 1x2x3 leaves 2x3 for the height, which
// the strict number parser refuses. Both sides must be above zero. A refused value leaves *out as
// it was; the word none empties it and counts as success.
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
  if (!(w > 0) || !(h > 0)) return false;
  *out = ljp::Size{w, h};
  return true;
}

// One option: its names, the form of its value (none for a flag), its line in the usage (none: unlisted) and
// what it does with the value. `apply` gives false with the whole message when the value is refused.
struct OptionSpec {
  const char* name;
  const char* alias;
  const char* valueForm;
  const char* help;
  // A plain function pointer: the rows' lambdas capture nothing, so they convert to it and the
  // table can be constexpr.
  bool (*apply)(const std::string& value, Options* o, std::string* error);
};

// Gives false every time, so a row can end in "parsed || badValue(...)" and have the message
// written only on failure. With --scale 9 it reads: option --scale: bad value "9" (pixels per
// point, 1 to 4).
bool badValue(const char* name, const std::string& value, const char* what, std::string* error) {
  *error = std::string("option ") + name + ": bad value \"" + value + "\" (" + what + ")";
  return false;
}

bool noSuch(const char* name, const char* what, const std::string& value, std::string* error) {
  *error = std::string("option ") + name + ": no such " + what + ": " + value;
  return false;
}

// Repeating the same command is accepted; a second, different one is refused and the first stays.
bool setCommand(Options* o, Options::Command command, std::string* error) {
  if (o->command != Options::Command::None && o->command != command) {
    *error = "options --trigger, --hide and --quit do not go together";
    return false;
  }
  o->command = command;
  return true;
}

// The order here is the order of the usage text. For a flag, apply gets an empty string, which it
// ignores.
constexpr OptionSpec kOptions[] = {
    {"--headless", nullptr, nullptr, "no window: run the script, then exit",
     [](const std::string&, Options* o, std::string*) {
       o->headless = true;
       return true;
     }},
    {"--script", nullptr, "FILE", "the script (- or none: standard input)",
     [](const std::string& v, Options* o, std::string* e) {
       if (v.empty()) return badValue("--script", v, "a file, or - for standard input", e);
       // The dash is let through before the disk is asked, since it stands for standard input and
       // not for a file.
       if (v != "-" && !isExistingNonDirectory(v)) return noSuch("--script", "file", v, e);
       o->script = v;
       return true;
     }},
    {"--catalogue", nullptr, "SRC", "demo, xdg or a catalogue file (default demo)",
     [](const std::string& v, Options* o, std::string* e) {
       if (v.empty()) return badValue("--catalogue", v, "demo, xdg or a catalogue file", e);
       // The two words win over files of the same name; a file called demo has to be given as a
       // path, such as ./demo.
       if (v != "demo" && v != "xdg" && !isExistingNonDirectory(v))
         return noSuch("--catalogue", "file", v, e);
       o->catalogue = v;
       // Tells an explicit "--catalogue demo" from the default, which holds the same text.
       o->catalogueGiven = true;
       return true;
     }},
    {"--prefs", nullptr, "FILE", "the preferences store file",
     [](const std::string& v, Options* o, std::string* e) {
       if (v.empty()) return badValue("--prefs", v, "a file", e);
       // Existence is not checked here, so the path may name a file that is not there yet.
       o->prefs = v;
       return true;
     }},
    {"--modules", nullptr, "DIR", "the folder whose modules are loaded at start",
     [](const std::string& v, Options* o, std::string* e) {
       std::error_code ec;
       if (v.empty() || !fs::is_directory(v, ec)) return noSuch("--modules", "folder", v, e);
       o->modules = v;
       return true;
     }},
    {"--screen", nullptr, "WxH|none", "the main screen's size in points (default 375x667)",
     [](const std::string& v, Options* o, std::string* e) {
       return parseScreen(v, &o->screen) || badValue("--screen", v, "WxH in points, or none", e);
     }},
    {"--machine", nullptr, "MODEL", "the hardware model uname reports (default iPhone9,3)",
     [](const std::string& v, Options* o, std::string* e) {
       if (v.empty()) return badValue("--machine", v, "a hardware model such as iPhone9,3", e);
       o->machine = v;
       return true;
     }},
    {"--system-version", nullptr, "V", "the system version (default 12.4)",
     [](const std::string& v, Options* o, std::string* e) {
       if (v.empty()) return badValue("--system-version", v, "a version such as 12.4", e);
       o->systemVersion = v;
       return true;
     }},
    {"--idiom", nullptr, "phone|tablet|none", "the device idiom (default phone)",
     [](const std::string& v, Options* o, std::string* e) {
       // phone and tablet become 0 and 1. none empties the optional, which is not the same as 0.
       if (v == "phone")
         o->idiom = 0;
       else if (v == "tablet")
         o->idiom = 1;
       else if (v == "none")
         o->idiom = std::nullopt;
       else
         return badValue("--idiom", v, "phone, tablet or none", e);
       return true;
     }},
    {"--orientation", nullptr, "N", "the host's interface orientation, 1 to 4 (default 1)",
     [](const std::string& v, Options* o, std::string* e) {
       return parseInteger(v, &o->orientation) || badValue("--orientation", v, "an integer, 1 to 4", e);
     }},
    {"--no-host-classes", nullptr, nullptr, "the host classes that report the orientation are absent",
     [](const std::string&, Options* o, std::string*) {
       o->hostClasses = false;
       return true;
     }},
    {"--reduce-transparency", nullptr, nullptr, "the reduce-transparency option is on",
     [](const std::string&, Options* o, std::string*) {
       o->reduceTransparency = true;
       return true;
     }},
    {"--scale", nullptr, "N", "pixels per point of the window and of pictures, 1 to 4 (default 2)",
     [](const std::string& v, Options* o, std::string* e) {
       // Set before the value is checked, which does no harm: a refused value ends the parse and
       // this Options is dropped.
       o->scaleGiven = true;
       return (parseFiniteNumber(v, &o->scale) && o->scale >= 1 && o->scale <= 4) ||
              badValue("--scale", v, "pixels per point, 1 to 4", e);
     }},
    {"--demo", nullptr, "DIR", "no window: one whole gesture, its pictures written into DIR",
     [](const std::string& v, Options* o, std::string* e) {
       if (v.empty()) return badValue("--demo", v, "the folder for the pictures", e);
       o->demo = v;
       return true;
     }},
    {"--icon-theme", nullptr, "NAME", "the icon theme of the desktop's applications (default: the desktop's)",
     [](const std::string& v, Options* o, std::string* e) {
       // A theme's name is a folder's name in each icons folder: nothing that leads out of them.
       if (v.empty() || v.size() > 255 || v.front() == '.' || v.find('/') != std::string::npos)
         return badValue("--icon-theme", v, "the name of an icon theme", e);
       o->iconTheme = v;
       return true;
     }},
    {"--resident", nullptr, nullptr, "stay running hidden over the display; --trigger shows the launcher",
     [](const std::string&, Options* o, std::string*) {
       o->resident = true;
       return true;
     }},
    {"--trigger", nullptr, nullptr, "show the resident host's launcher (starting the host if none runs)",
     [](const std::string&, Options* o, std::string* e) {
       return setCommand(o, Options::Command::Trigger, e);
     }},
    {"--hide", nullptr, nullptr, "close the resident host's launcher",
     [](const std::string&, Options* o, std::string* e) { return setCommand(o, Options::Command::Hide, e); }},
    {"--quit", nullptr, nullptr, "end the resident host",
     [](const std::string&, Options* o, std::string* e) { return setCommand(o, Options::Command::Quit, e); }},
    {"--no-start", nullptr, nullptr,
     "with --trigger: fail when no resident host runs instead of starting one",
     [](const std::string&, Options* o, std::string*) {
       o->noStart = true;
       return true;
     }},
    {"--output", nullptr, "N", "the output the resident host covers, from 0 (default: the pointer's)",
     [](const std::string& v, Options* o, std::string* e) {
       long n = -1;
       if (!parseInteger(v, &n) || n < 0 || n > 1000)
         return badValue("--output", v, "an output number from 0", e);
       // The cast loses nothing, as n is between 0 and 1000 by now.
       o->output = static_cast<int>(n);
       return true;
     }},
    {"--version", nullptr, nullptr, "print the version and exit",
     [](const std::string&, Options* o, std::string*) {
       o->version = true;
       return true;
     }},
    {"--help", "-h", nullptr, "print this help and exit",
     [](const std::string&, Options* o, std::string*) {
       // Only noted: the words after it are still checked, so --help followed by an unknown option
       // fails.
       o->help = true;
       return true;
     }},
};

// Names must match in full; abbreviations are not found. The result points into the static table
// and needs no freeing.
const OptionSpec* findOption(const std::string& name) {
  for (const auto& option : kOptions)
    if (name == option.name || (option.alias && name == option.alias)) return &option;
  return nullptr;
}

}  // namespace

bool Options::parse(const std::vector<std::string>& args, Options* out, std::string* error) {
  // Filled in place of *out, so a failed parse leaves the caller's Options untouched.
  Options o;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string name = args[i];
    std::optional<std::string> value;
    // Only words starting with two dashes are split, at the first equals sign: --prefs=a=b gives
    // the value a=b, and --prefs= gives an empty value, which still counts as given. The value is
    // copied out before name is cut short.
    if (auto eq = name.find('='); name.rfind("--", 0) == 0 && eq != std::string::npos) {
      value = name.substr(eq + 1);
      name = name.substr(0, eq);
    }
    const OptionSpec* option = findOption(name);
    if (!option) {
      *error = "unknown option " + args[i];
      return false;
    }
    if (!option->valueForm && value) {
      *error = "option " + name + " takes no value";
      return false;
    }
    if (option->valueForm && !value) {
      if (i + 1 >= args.size()) {
        *error = "option " + name + " needs a value";
        return false;
      }
      // The next word is taken as it stands, leading dash or not, which lets "--script -" work.
      // Advancing i keeps the loop from reading it as an option.
      value = args[++i];
    }
    if (!option->apply(value.value_or(std::string()), &o, error)) return false;
  }
  // Combinations are judged after the loop so that the order of the arguments does not matter.
  if (o.headless && o.demo) {
    *error = "options --headless and --demo do not go together";
    return false;
  }
  const bool asking = o.command != Options::Command::None;
  if ((o.resident || asking) && (o.headless || o.demo)) {
    *error = std::string("option ") + (o.resident ? "--resident" : "--trigger, --hide or --quit") +
             " does not go with " + (o.headless ? "--headless" : "--demo");
    return false;
  }
  if (o.resident && asking) {
    *error = "option --resident does not go with --trigger, --hide or --quit";
    return false;
  }
  if (o.noStart && o.command != Options::Command::Trigger) {
    *error = "option --no-start goes only with --trigger";
    return false;
  }
  // Refused with --hide, with --quit and in a run that is neither resident nor a trigger.
  if (o.output && !o.resident && o.command != Options::Command::Trigger) {
    *error = "option --output goes only with --resident or --trigger";
    return false;
  }
  // Looked for only by a host that loads modules: a command to the resident host loads none, and a trigger's
  // every step counts.
  if (o.modules.empty() && !asking) o.modules = defaultModulesFolder();
  *out = std::move(o);
  return true;
}

std::string Options::usage() {
  std::string text = "usage: letterjump [options]\n";
  for (const auto& option : kOptions) {
    // A row without help still parses but stays out of the list.
    if (!option.help) continue;
    std::string left = option.name;
    if (option.valueForm) left = left + " " + option.valueForm;
    // Descriptions start in one column: --headless is 10 characters and is padded to 25. A longer
    // left side keeps two spaces, so the 25 characters of the --idiom row become 27.
    left.resize(std::max<std::size_t>(left.size() + 2, 25), ' ');
    text += "  " + left + option.help + "\n";
  }
  return text;
}

}  // namespace host
