// letterjump-prefs: the settings tool. It reads and changes the launcher's preferences store as the settings
// pane does: every change is a read-modify-write of the whole file under the store's lock, written back with
// an atomic replace in the form the file was in.
#include <cctype>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "PrefsFormat.h"
#include "PrefsKeys.h"
#include "PrefsMatch.h"
#include "apps/Catalogue.h"
#include "common/Identity.h"
#include "common/LetterIndex.h"
#include "common/Text.h"
#include "platform/base/Paths.h"
#include "platform/base/Utf.h"
#include "platform/store/PreferencesStore.h"

namespace {

using ljp::PlistDictionary;
using ljp::PlistPtr;
using ljp::PlistValue;
using prefs::escaped;
using prefs::escapedPlain;
using prefs::format;

// Exit statuses: 1 when the store or a value in it cannot be had, 2 when the request itself is
// refused, which includes an unknown key, a value out of range and an application that cannot be
// found. Success is 0.
constexpr int kFailure = 1;
constexpr int kUsage = 2;
// A store another program keeps locked longer than this is reported, not waited on for ever.
constexpr std::chrono::milliseconds kLockPatience{10000};

// Printed as it stands by --help. The commands, types and options it lists are handled separately
// in run and commandSet, so a change there needs one here too.
constexpr const char* kUsageText =
    "usage: letterjump-prefs [--prefs FILE] [--catalogue SRC] [--force] COMMAND\n"
    "       letterjump-prefs --help | --version\n"
    "\n"
    "commands:\n"
    "  get KEY                 print the value stored under KEY\n"
    "  keys                    list every setting the launcher reads: KEY, TYPE, DEFAULT, MEANING\n"
    "  set KEY TYPE VALUE      store VALUE under KEY; TYPE is bool, int, real or string and must be the\n"
    "                          known key's type, and a setting with a range of values (sideMode, the\n"
    "                          panels' grid modes) takes only those; an unknown KEY or a value out of\n"
    "                          range is refused unless --force is given\n"
    "  delete KEY              remove KEY\n"
    "  list                    print every entry as KEY<TAB>VALUE, in the store's order\n"
    "  favourite APP on|off    show the application APP among the favourites, or not\n"
    "  hide APP on|off         hide the application APP from the launcher, or show it again\n"
    "  letter APP X|off        file the application APP under the letter X (one character), or under its\n"
    "                          name's letter again\n"
    "  recents                 print the recently launched applications, oldest first\n"
    "\n"
    "The store is FILE, else the launcher's preferences file under the device root\n"
    "($LETTERJUMP_DEVICE_ROOT, else $XDG_DATA_HOME/letterjump/device, else "
    "~/.local/share/letterjump/device).\n"
    "APP is an application's identifier, or its name with case and accents disregarded; when none matches,\n"
    "the closest are named. Applications are looked up in the catalogue SRC: xdg (the default: this\n"
    "machine's desktop entries), demo (the demo's applications) or a catalogue file, as the host's\n"
    "--catalogue; --force takes an APP that is not there as an identifier.\n"
    "Every setting takes effect at the next activation.\n"
    "In a list, strings have backslash, tab and line breaks escaped (\\\\, \\t, \\n, \\r) and every other\n"
    "control character (C0, DEL, C1) written as \\xHH, its code in hex.\n"
    "A change rewrites only the changed entry of an XML store, in the store's own layout; a string that the\n"
    "XML form cannot carry (a control character other than tab and line breaks, U+FFFE, U+FFFF) moves the\n"
    "store to the binary form, and the tool says so.\n";

// Messages carry what the user typed and what the catalogue and the store hold; they are escaped as a list
// is, so that they stay one line and reach the terminal as text.

// A mistake in how the tool was called: one line saying what, and where to read how.
int usageError(const std::string& message) {
  // The message is escaped before the line breaks are added: they have to stay real ones, while a
  // line break inside the message turns into \n as text.
  std::cerr << "letterjump-prefs: " << escapedPlain(message) << "\nTry 'letterjump-prefs --help'.\n";
  return kUsage;
}

int failure(const std::string& message) {
  std::cerr << "letterjump-prefs: " << escapedPlain(message) << "\n";
  return kFailure;
}

std::string utf8(const std::u16string& text) {
  return ljp::utf8FromUtf16(text);
}

// Arguments arrive as bytes; only well-formed UTF-8 is taken, so that what is stored is what was typed.
std::optional<std::u16string> utf16(std::string_view text) {
  // Converts there and back and compares bytes, so input that does not survive the round trip is
  // refused. Empty text passes as an empty string, which is why callers that need a name or a key
  // test for emptiness themselves.
  std::u16string converted = ljp::utf16FromUtf8(text);
  if (ljp::utf8FromUtf16(converted) != text) return std::nullopt;
  return converted;
}

// Changes A to Z and leaves other bytes alone, so multi-byte UTF-8 sequences stay intact and the
// result does not depend on the locale.
std::string lowercase(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// ---------------------------------------------------------------------------------------------------------
// Parsing values typed on the command line

std::optional<bool> parseBool(std::string_view text) {
  // Case is disregarded: YES, On and 1 all give true. A word outside both lists gives no value
  // rather than false.
  const std::string word = lowercase(text);
  if (word == "true" || word == "yes" || word == "on" || word == "1") return true;
  if (word == "false" || word == "no" || word == "off" || word == "0") return false;
  return std::nullopt;
}

std::optional<std::int64_t> parseInt(std::string_view text) {
  // std::from_chars takes a leading minus but no plus, so the plus is dropped first: +5 gives 5. A
  // lone + leaves nothing and is refused below.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  std::int64_t value = 0;
  const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be used up: 12x stops at the x and 0x10 after the 0, and both are refused.
  // A number too large for 64 bits sets result.ec.
  if (text.empty() || result.ec != std::errc() || result.ptr != text.data() + text.size())
    return std::nullopt;
  return value;
}

// Every finite double, subnormals included (strtod reports those as out of range too).
std::optional<double> parseReal(const std::string& text) {
  // strtod skips leading white space, so that is refused here. Empty text needs the test as well:
  // strtod would stop where it started, which is also the end of the text, and the result would
  // pass as 0.
  if (text.empty() || std::isspace(static_cast<unsigned char>(text.front()))) return std::nullopt;
  char* end = nullptr;
  errno = 0;
  const double value = std::strtod(text.c_str(), &end);
  if (end != text.c_str() + text.size()) return std::nullopt;
  // ERANGE alone does not decide. 1e400 becomes infinite and 1e-400 becomes zero, so both are
  // refused, but 1e-310 is a subnormal that still holds a value and is kept even if strtod reports
  // it.
  if (errno == ERANGE && (value == 0.0 || std::isinf(value))) return std::nullopt;
  return value;
}

// ---------------------------------------------------------------------------------------------------------
// The store

// Runs a query on the store as it is; a missing store reads as empty.
int query(const ljp::PreferencesStore& store, const std::function<int(const PlistDictionary&)>& body) {
  // What `body` returns becomes the exit status. With no store file it runs on an empty
  // dictionary, so list prints nothing and succeeds, while get finds no value and fails. Other
  // problems end here with the store's own message, and `body` is not run.
  const ljp::PlistRead read = store.read();
  if (read.ok()) return body(*read.root->as<PlistDictionary>());
  if (read.problem == ljp::PlistProblem::Missing) return body(PlistDictionary{});
  return failure(read.message(store.path()));
}

// Changes the store under its lock. `change` says whether there is anything to write. A damaged store is left
// alone: rewriting it would throw away every setting it still holds.
int modify(const ljp::PreferencesStore& store, const std::function<bool(PlistDictionary&)>& change) {
  // The store calls `change` on its dictionary. A note goes to standard error and leaves the exit
  // status alone; a problem makes the status 1.
  const auto outcome = store.update(change, ljp::PreferencesStore::OnDamage::Refuse, kLockPatience);
  if (!outcome.note.empty()) std::cerr << "letterjump-prefs: " << outcome.note << "\n";
  return outcome.problem.empty() ? 0 : failure(outcome.problem);
}

// ---------------------------------------------------------------------------------------------------------
// Commands

int commandGet(const ljp::PreferencesStore& store, const std::u16string& key) {
  return query(store, [&](const PlistDictionary& dictionary) {
    const PlistPtr value = dictionary.get(key);
    if (!value) return failure("no value for " + utf8(key));
    // Unlike list, get puts no escapedPlain around a string: what format returns goes out as it
    // is, followed by a line break.
    std::cout << format(*value, false) << "\n";
    return 0;
  });
}

int commandList(const ljp::PreferencesStore& store) {
  return query(store, [&](const PlistDictionary& dictionary) {
    for (const auto& [key, value] : dictionary.entries()) {
      // A string at the top level is escaped here, after format. Arrays and dictionaries are not,
      // because the strings inside them were escaped when they were quoted, and a second pass
      // would turn their \t into \\t.
      const std::string shown = value ? format(*value, false) : "null";
      std::cout << escapedPlain(utf8(key)) << "\t"
                << (value && value->as<std::u16string>() ? escapedPlain(shown) : shown) << "\n";
    }
    return 0;
  });
}

int commandRecents(const ljp::PreferencesStore& store) {
  return query(store, [&](const PlistDictionary& dictionary) {
    for (const auto& identifier : ljp::PreferencesStore::recents(dictionary, lj::kRecentsKey))
      std::cout << escapedPlain(utf8(identifier)) << "\n";
    return 0;
  });
}

int commandKeys() {
  // Needs no store. The table's texts hold no tabs or line breaks, so each entry stays one line of
  // four tab-separated columns without escaping.
  for (const auto& key : prefs::knownKeys()) {
    std::cout << key.name << "\t" << prefs::typeName(key.type) << "\t" << key.fallback << "\t" << key.meaning
              << "\n";
  }
  return 0;
}

// What is wrong with a string for a key whose values the launcher checks, or nothing.
std::optional<std::string> stringProblem(std::string_view key, const std::u16string& value) {
  // An empty value and the word for the user's own locale are settings in their own right, so they
  // pass before ICU is asked about a locale's name.
  if (key == "letterIndex" && !value.empty() && value != lj::kUserLocaleWord &&
      !lj::LetterIndex::availableLocale(utf8(value))) {
    return "'" + utf8(value) +
           "' is not a locale ICU knows (ja, zh, zh-Hant, sv, de, ...; locale: the user's)";
  }
  // Tests the prefix alone, so commandLetter can apply the same rule by passing LJLetter- without
  // an identifier.
  if (key.starts_with("LJLetter-") && !lj::isOneLetter(value))
    return "'" + utf8(value) + "' is not one letter (one character, not a space)";
  return std::nullopt;
}

// Parses the value by the type the user named, then checks key, type, range and string content,
// all before the store is touched, so a refused call leaves it unchanged. `keyText` and `key` are
// the same argument in UTF-8 and UTF-16: the checks use the first, the store the second. `force`
// lifts two refusals, the unknown key and the value out of range. A wrong type for a known key, or
// a string that stringProblem rejects, is refused even with it.
int commandSet(const ljp::PreferencesStore& store, const std::string& keyText, const std::u16string& key,
               const std::string& type, const std::string& text, bool force) {
  PlistPtr value;
  if (type == "bool") {
    if (auto v = parseBool(text)) value = PlistValue::boolean(*v);
  } else if (type == "int") {
    if (auto v = parseInt(text)) value = PlistValue::integer(*v);
  } else if (type == "real") {
    if (auto v = parseReal(text)) value = PlistValue::real(*v);
  } else if (type == "string") {
    if (auto v = utf16(text)) value = PlistValue::string(std::move(*v));
  } else {
    return usageError("unknown type '" + type + "' (bool, int, real or string)");
  }
  // Each branch above leaves `value` null when the text does not parse, so this one test covers
  // the four types.
  if (!value) return usageError("'" + text + "' is not a " + type + " value");
  const prefs::KnownKey* known = prefs::findKnownKey(keyText);
  if (!known && !force)
    return usageError("unknown key '" + keyText +
                      "' (--force writes it anyway); known keys: " + prefs::knownKeyNames());
  // A key whose type is an array of strings ends here whichever type was given, as none of the
  // four accepted words equals its type name. LJRecents therefore cannot be set from the command
  // line, with or without --force.
  if (known && prefs::typeName(known->type) != type)
    return usageError(keyText + " takes " + std::string(prefs::typeName(known->type)) + " values, not " +
                      type);
  if (known && known->range && !force) {
    const auto* number = value->as<ljp::PlistInteger>();
    // An integer marked unsigned counts as out of range without comparing its value. Otherwise
    // both ends are allowed: sideMode takes 0, 1 and 2, and 3 is refused.
    if (number && (number->isUnsigned || !known->range->contains(number->value))) {
      return usageError(keyText + " takes " + std::to_string(known->range->low) + " to " +
                        std::to_string(known->range->high) + ", not " + text + " (--force writes it anyway)");
    }
  }
  if (const auto* string = value->as<std::u16string>()) {
    if (auto problem = stringProblem(keyText, *string)) return usageError(*problem);
  }
  return modify(store, [&](PlistDictionary& dictionary) {
    // Reports a change even if the key already held the same value.
    dictionary.set(key, value);
    return true;
  });
}

int commandDelete(const ljp::PreferencesStore& store, const std::u16string& key) {
  // The result of remove tells the store whether there is something to write. A key that was not
  // there is no error.
  return modify(store, [&](PlistDictionary& dictionary) { return dictionary.remove(key); });
}

// The application `wanted` names in the catalogue `catalogueSource`, or why there is none; with `force`, a
// name that matches none is taken as an identifier.
std::variant<ljp::CatalogueEntry, std::string> findApplication(const std::string& catalogueSource,
                                                               const std::u16string& wanted, bool force) {
  // When no catalogue can be made from the source, the list is empty: the search then fails with a
  // message saying so, or goes on with --force.
  const auto catalogue = host::Catalogue::create(catalogueSource);
  const auto entries = catalogue ? catalogue->applications() : std::vector<ljp::CatalogueEntry>{};
  auto found = prefs::matchApplication(entries, wanted, catalogueSource);
  if (auto* why = std::get_if<std::string>(&found)) {
    // matchApplication gives a reason both when nothing matches and when several names do, so with
    // --force the typed text becomes the identifier in either case. An application found by a
    // single match is used as found, force or not. The display name stays empty, which the callers
    // test before printing it.
    if (force) return ljp::CatalogueEntry{wanted, {}};
    *why += " (--force takes it as an identifier)";
  }
  return found;
}

// Serves both favourite and hide: `prefix` picks the setting and `what` is the word in the
// confirmation. Off stores false instead of removing the key. The operands are checked before the
// catalogue is loaded, and the store is changed last.
int commandSwitch(const ljp::PreferencesStore& store, const std::u16string& prefix, const char* what,
                  const std::string& application, const std::string& state,
                  const std::string& catalogueSource, bool force) {
  const auto wanted = utf16(application);
  if (!wanted || wanted->empty()) return usageError("'" + application + "' is not an application");
  bool on = false;
  // Exactly on or off, in small letters; the wider set of words parseBool knows is not taken here.
  if (state == "on") {
    on = true;
  } else if (state != "off") {
    return usageError("expected on or off, not '" + state + "'");
  }
  auto found = findApplication(catalogueSource, *wanted, force);
  if (auto* why = std::get_if<std::string>(&found)) return usageError(*why);
  // Refers into `found`, which has to outlive the change and the confirmation below.
  const auto& app = std::get<ljp::CatalogueEntry>(found);
  const int status = modify(store, [&](PlistDictionary& dictionary) {
    dictionary.set(prefix + app.identifier, PlistValue::boolean(on));
    return true;
  });
  // Confirms once the store has reported success, so a failed change prints its error without a
  // line claiming the new state.
  if (status == 0) {
    const std::string identifier = escapedPlain(utf8(app.identifier));
    std::cout << what << " " << (on ? "on" : "off") << ": "
              << (app.displayName.empty() ? identifier
                                          : escapedPlain(utf8(app.displayName)) + " (" + identifier + ")")
              << "\n";
  }
  return status;
}

// Off removes the application's letter key, so its name decides the letter again; a letter is
// stored as a string under that key. The letter is checked before the catalogue is loaded.
int commandLetter(const ljp::PreferencesStore& store, const std::string& application,
                  const std::string& letter, const std::string& catalogueSource, bool force) {
  const auto wanted = utf16(application);
  if (!wanted || wanted->empty()) return usageError("'" + application + "' is not an application");
  // The word off cannot be mistaken for a letter, since a letter is one character. It skips the
  // letter check below, and `chosen` is then left unused.
  const bool off = letter == "off";
  const auto chosen = utf16(letter);
  if (!off) {
    if (!chosen) return usageError("'" + letter + "' is not one letter");
    if (auto problem = stringProblem("LJLetter-", *chosen)) return usageError(*problem);
  }
  auto found = findApplication(catalogueSource, *wanted, force);
  if (auto* why = std::get_if<std::string>(&found)) return usageError(*why);
  const auto& app = std::get<ljp::CatalogueEntry>(found);
  const std::u16string key = lj::kLetterKeyPrefix + app.identifier;
  const int status = modify(store, [&](PlistDictionary& dictionary) {
    // Removing a letter that was not set leaves nothing to write and still counts as success.
    if (off) return dictionary.remove(key);
    dictionary.set(key, PlistValue::string(*chosen));
    return true;
  });
  if (status == 0) {
    std::cout << "letter " << (off ? "off" : letter) << ": "
              << (app.displayName.empty() ? utf8(app.identifier)
                                          : utf8(app.displayName) + " (" + utf8(app.identifier) + ")")
              << "\n";
  }
  return status;
}

// Takes "--name VALUE" or "--name=VALUE" at args[i]; false when args[i] is not this option.
bool optionValue(const std::vector<std::string>& args, std::size_t& i, const std::string& name,
                 std::optional<std::string>& value, std::string& error) {
  if (args[i] == name) {
    // The next argument is the value whatever it looks like: --prefs --force takes --force as the
    // file's name.
    if (i + 1 >= args.size() || args[i + 1].empty()) {
      error = name + " needs a value";
    } else {
      value = args[i + 1];
    }
    // Steps over the option and its value even when the value is missing, which can leave `i` past
    // the end. The caller must therefore look at `error` before it uses `i` again.
    i += 2;
    return true;
  }
  // The equals sign is part of the comparison, so --prefsX is not taken for --prefs. Everything
  // after the first equals sign is the value: --prefs=a=b gives a=b.
  if (args[i].rfind(name + "=", 0) == 0) {
    value = args[i].substr(name.size() + 1);
    if (value->empty()) error = name + " needs a value";
    ++i;
    return true;
  }
  return false;
}

// Reads options up to the first argument that is not one, takes that as the command and the rest
// as its operands. Operands are not searched for options, so set sideMode int -1 passes -1 on as a
// value, and a --force placed after the command counts as an operand. A lone - is too short to be
// an option and ends the loop as well.
int run(std::vector<std::string> args) {
  std::optional<std::string> prefsFile, catalogueSource;
  bool force = false;
  std::size_t i = 0;
  while (i < args.size() && args[i].size() > 1 && args[i][0] == '-') {
    const std::string option = args[i];
    std::string error;
    // Ends the options, so that a command starting with a dash could follow.
    if (option == "--") {
      ++i;
      break;
    }
    // Help and version act as soon as they are met: arguments after them are not looked at, and
    // the store is not opened.
    if (option == "-h" || option == "--help") {
      std::cout << kUsageText;
      return 0;
    }
    if (option == "--version") {
      std::cout << "letterjump " LJ_VERSION "\n";
      return 0;
    }
    if (option == "--force") {
      // optionValue moves `i` on for the other two options, so this branch has to do it itself or
      // the loop would not end.
      force = true;
      ++i;
    } else if (!optionValue(args, i, "--prefs", prefsFile, error) &&
               !optionValue(args, i, "--catalogue", catalogueSource, error)) {
      return usageError("unknown option " + option);
    }
    // Checked in each round, before `i` is used again. An option given twice keeps its last value.
    if (!error.empty()) return usageError(error);
  }
  if (i >= args.size()) return usageError("no command given");
  const std::string command = args[i];
  const std::vector<std::string> operands(args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end());
  // A file given with --prefs is used as typed; the default path is mapped to its place under the
  // device root.
  const ljp::PreferencesStore store(prefsFile ? *prefsFile : ljp::Paths::map(lj::kPreferencesPath));
  const std::string catalogue = catalogueSource.value_or("xdg");

  // A command with the wrong number of operands passes over its branch below and reaches the loop
  // at the end, which tells it from an unknown one.
  auto expect = [&](std::size_t count) { return operands.size() == count; };

  if (command == "list" && expect(0)) return commandList(store);
  if (command == "recents" && expect(0)) return commandRecents(store);
  if (command == "keys" && expect(0)) return commandKeys();
  if ((command == "get" && expect(1)) || (command == "delete" && expect(1)) ||
      (command == "set" && expect(3))) {
    // These three take a key as their first operand, so it is converted and checked once for them.
    // An empty key is refused, even for get.
    const auto key = utf16(operands[0]);
    if (!key || key->empty()) return usageError("'" + operands[0] + "' is not a key");
    if (command == "get") return commandGet(store, *key);
    if (command == "delete") return commandDelete(store, *key);
    return commandSet(store, operands[0], *key, operands[1], operands[2], force);
  }
  if (command == "favourite" && expect(2))
    return commandSwitch(store, lj::kFavouriteKeyPrefix, "favourite", operands[0], operands[1], catalogue,
                         force);
  if (command == "hide" && expect(2))
    return commandSwitch(store, lj::kHiddenKeyPrefix, "hidden", operands[0], operands[1], catalogue, force);
  if (command == "letter" && expect(2))
    return commandLetter(store, operands[0], operands[1], catalogue, force);
  // Has to name each command handled above: one left out here would be reported as unknown when
  // its operand count is wrong. For example, get without a key comes here and is told about its
  // operands.
  for (const char* known :
       {"get", "set", "delete", "list", "keys", "favourite", "hide", "recents", "letter"}) {
    if (command == known) return usageError("wrong number of operands for " + command);
  }
  return usageError("unknown command '" + command + "'");
}

}  // namespace

int main(int argc, char** argv) {
  // Leaves out the program's name, so args[0] in run is the first argument the user typed. What
  // run returns is the exit status.
  return run(std::vector<std::string>(argv + 1, argv + argc));
}
