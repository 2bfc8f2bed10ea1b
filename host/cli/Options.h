// The host's command-line options, parsed and checked before anything starts.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/base/Geometry.h"

namespace host {

struct Options {
  bool headless{false};
  std::string script{"-"};           // "-": standard input
  std::string catalogue{"demo"};     // "demo", "xdg" or the path of a catalogue file
  std::optional<std::string> prefs;  // the preferences store; nothing: the device root's file
  std::string modules;               // the folder whose modules are loaded at start (cli/InstallLayout.h)
  std::optional<ljp::Size> screen{ljp::Size{375, 667}};  // nothing: no main screen
  std::string machine{"iPhone9,3"};
  std::string systemVersion{"12.4"};
  std::optional<long> idiom{0};  // nothing: the device does not answer the idiom question
  long orientation{1};
  bool hostClasses{true};
  bool reduceTransparency{false};
  double scale{2.0};                // the window's pixels per point
  std::optional<std::string> demo;  // the folder of the headless demo's pictures
  std::string iconTheme;            // the xdg catalogue's icon theme; empty: the desktop's
  bool help{false};
  bool version{false};

  // The resident host and the commands that speak to it.
  bool resident{false};
  enum class Command { None, Trigger, Hide, Quit };
  Command command{Command::None};
  bool noStart{false};         // --trigger does not start a resident host when none runs
  std::optional<int> output;   // the output the resident host covers; nothing: the one the pointer is on
  bool scaleGiven{false};      // --scale was given; else the resident host takes it from the display
  bool catalogueGiven{false};  // --catalogue was given; else the resident host reads the xdg catalogue

  // Parses the arguments after the program name. A bad option, a bad value or a file that does not exist
  // gives false and a message naming the option.
  static bool parse(const std::vector<std::string>& args, Options* out, std::string* error);
  static std::string usage();
};

}  // namespace host
