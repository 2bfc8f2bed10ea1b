// letterjump-prefs: the settings tool. It reads and changes the launcher's preferences store as the settings
// pane does: every change is a read-modify-write of the whole file under the store's lock, written back with
// an atomic replace in the form the file was in.
#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Paths.h"
#include "platform/PropertyList.h"
#include "platform/Utf.h"

namespace {

using ljp::PlistDictionary;
using ljp::PlistPtr;
using ljp::PlistValue;

constexpr const char* kStoreSystemPath = "/var/mobile/Library/Preferences/com.quenbrook.letterjump.plist";
constexpr int kFailure = 1;
constexpr int kUsage = 2;

constexpr const char* kUsageText =
    "usage: letterjump-prefs [--prefs FILE] COMMAND\n"
    "\n"
    "commands:\n"
    "  get KEY                 print the value stored under KEY\n"
    "  set KEY TYPE VALUE      store VALUE under KEY; TYPE is bool, int, real or string\n"
    "  delete KEY              remove KEY\n"
    "  list                    print every entry as KEY<TAB>VALUE, in the store's order\n"
    "  favourite ID on|off     show the application ID among the favourites, or not\n"
    "  hide ID on|off          hide the application ID from the launcher, or show it again\n"
    "  recents                 print the recently launched applications, oldest first\n"
    "\n"
    "The store is FILE, else the launcher's preferences file under the device root\n"
    "($LETTERJUMP_DEVICE_ROOT, else $XDG_DATA_HOME/letterjump/device, else "
    "~/.local/share/letterjump/device).\n"
    "In a list, strings have backslash, tab and line breaks escaped (\\\\, \\t, \\n, \\r).\n";

int usageError(const std::string& message) {
  std::cerr << "letterjump-prefs: " << message << "\n" << kUsageText;
  return kUsage;
}

int failure(const std::string& message) {
  std::cerr << "letterjump-prefs: " << message << "\n";
  return kFailure;
}

std::string utf8(const std::u16string& text) {
  return ljp::utf8FromUtf16(text);
}

// Arguments arrive as bytes; only well-formed UTF-8 is taken, so that what is stored is what was typed.
std::optional<std::u16string> utf16(std::string_view text) {
  std::u16string converted = ljp::utf16FromUtf8(text);
  if (ljp::utf8FromUtf16(converted) != text) return std::nullopt;
  return converted;
}

std::string lowercase(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// ---------------------------------------------------------------------------------------------------------
// Printing values

std::string quoted(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c < 0x20) {
          char escaped[8];
          std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
          out += escaped;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out + "\"";
}

std::string escapedLine(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string formatReal(double v) {
  if (std::isnan(v)) return "nan";
  if (std::isinf(v)) return v < 0 ? "-inf" : "inf";
  char text[64];
  const auto result = std::to_chars(text, text + sizeof text, v);
  std::string out(text, result.ptr);
  // Keeps a whole real apart from an integer.
  if (out.find_first_of(".e") == std::string::npos) out += ".0";
  return out;
}

std::string formatDate(double secondsSince2001) {
  constexpr double kEpochDifference = 978307200.0;  // 2001-01-01 less 1970-01-01, in seconds
  const double unixSeconds = std::floor(secondsSince2001 + kEpochDifference);
  if (!std::isfinite(unixSeconds) || std::fabs(unixSeconds) > 1e15)
    return "date(" + formatReal(secondsSince2001) + ")";
  const auto seconds = static_cast<std::time_t>(unixSeconds);
  std::tm parts{};
  if (!::gmtime_r(&seconds, &parts)) return "date(" + formatReal(secondsSince2001) + ")";
  char text[64];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
  return text;
}

// `nested`: inside an array or a dictionary, where strings are quoted.
std::string format(const PlistValue& value, bool nested) {
  if (const auto* v = value.as<bool>()) return *v ? "true" : "false";
  if (const auto* v = value.as<ljp::PlistInteger>()) {
    return v->isUnsigned ? std::to_string(v->unsignedValue()) : std::to_string(v->value);
  }
  if (const auto* v = value.as<double>()) return formatReal(*v);
  if (const auto* v = value.as<std::u16string>()) return nested ? quoted(utf8(*v)) : utf8(*v);
  if (const auto* v = value.as<ljp::PlistData>()) {
    std::string out = "<";
    char hex[4];
    for (std::uint8_t byte : *v) {
      std::snprintf(hex, sizeof hex, "%02x", byte);
      out += hex;
    }
    return out + ">";
  }
  if (const auto* v = value.as<ljp::PlistDate>()) return formatDate(v->secondsSince2001);
  if (const auto* v = value.as<ljp::PlistUid>()) return "uid(" + std::to_string(v->value) + ")";
  if (const auto* v = value.as<ljp::PlistArray>()) {
    std::string out = "[";
    for (std::size_t i = 0; i < v->size(); ++i) {
      if (i > 0) out += ", ";
      out += (*v)[i] ? format(*(*v)[i], true) : "null";
    }
    return out + "]";
  }
  if (const auto* v = value.as<PlistDictionary>()) {
    std::string out = "{";
    bool first = true;
    for (const auto& [key, item] : v->entries()) {
      if (!first) out += ", ";
      first = false;
      out += quoted(utf8(key)) + ": " + (item ? format(*item, true) : "null");
    }
    return out + "}";
  }
  return "?";
}

// ---------------------------------------------------------------------------------------------------------
// Parsing values typed on the command line

std::optional<bool> parseBool(std::string_view text) {
  const std::string word = lowercase(text);
  if (word == "true" || word == "yes" || word == "on" || word == "1") return true;
  if (word == "false" || word == "no" || word == "off" || word == "0") return false;
  return std::nullopt;
}

std::optional<std::int64_t> parseInt(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  std::int64_t value = 0;
  const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || result.ec != std::errc() || result.ptr != text.data() + text.size())
    return std::nullopt;
  return value;
}

std::optional<double> parseReal(const std::string& text) {
  if (text.empty() || std::isspace(static_cast<unsigned char>(text.front()))) return std::nullopt;
  char* end = nullptr;
  errno = 0;
  const double value = std::strtod(text.c_str(), &end);
  if (end != text.c_str() + text.size() || errno == ERANGE) return std::nullopt;
  return value;
}

// ---------------------------------------------------------------------------------------------------------
// The store

enum class StoreState { Read, Missing, Damaged, Inaccessible };

StoreState readStore(const std::string& path, PlistDictionary& out, ljp::PlistFormat& format) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return errno == ENOENT ? StoreState::Missing : StoreState::Inaccessible;
  auto dictionary = ljp::PropertyListFile::readDictionary(path, &format);
  if (!dictionary) {
    // A file that cannot even be opened is not damaged; say which it is.
    FILE* probe = std::fopen(path.c_str(), "rb");
    if (!probe) return StoreState::Inaccessible;
    std::fclose(probe);
    return StoreState::Damaged;
  }
  out = std::move(*dictionary);
  return StoreState::Read;
}

std::string damagedMessage(const std::string& path) {
  return path + " is damaged or is not a property-list dictionary";
}

// Runs a query on the store as it is; a missing store reads as empty.
int query(const std::string& path, const std::function<int(const PlistDictionary&)>& body) {
  PlistDictionary dictionary;
  ljp::PlistFormat format = ljp::PlistFormat::Xml;
  switch (readStore(path, dictionary, format)) {
    case StoreState::Read:
    case StoreState::Missing:
      return body(dictionary);
    case StoreState::Damaged:
      return failure(damagedMessage(path));
    case StoreState::Inaccessible:
      return failure("cannot read " + path + ": " + std::strerror(errno));
  }
  return kFailure;
}

// Changes the store under its lock. `change` says whether there is anything to write. A damaged store is left
// alone: rewriting it would throw away every setting it still holds.
int modify(const std::string& path, const std::function<bool(PlistDictionary&)>& change) {
  ljp::StoreLock lock(path);
  if (!lock.held()) return failure("cannot lock " + path + ".lock: " + std::strerror(errno));
  PlistDictionary dictionary;
  ljp::PlistFormat format = ljp::PlistFormat::Xml;
  switch (readStore(path, dictionary, format)) {
    case StoreState::Read:
      break;
    case StoreState::Missing:
      format = ljp::PlistFormat::Xml;
      break;
    case StoreState::Damaged:
      return failure(damagedMessage(path) + "; not changed");
    case StoreState::Inaccessible:
      return failure("cannot read " + path + ": " + std::strerror(errno));
  }
  if (!change(dictionary)) return 0;
  errno = 0;
  if (!ljp::PropertyListFile::writeAtomically(path, PlistValue(PlistValue::Storage{std::move(dictionary)}),
                                              format)) {
    return failure("cannot write " + path +
                   (errno ? std::string(": ") + std::strerror(errno) : std::string()));
  }
  return 0;
}

// ---------------------------------------------------------------------------------------------------------
// Commands

int commandGet(const std::string& path, const std::u16string& key) {
  return query(path, [&](const PlistDictionary& dictionary) {
    const PlistPtr value = dictionary.get(key);
    if (!value) return failure("no value for " + utf8(key));
    std::cout << format(*value, false) << "\n";
    return 0;
  });
}

int commandList(const std::string& path) {
  return query(path, [&](const PlistDictionary& dictionary) {
    for (const auto& [key, value] : dictionary.entries()) {
      const std::string shown = value ? format(*value, false) : "null";
      std::cout << escapedLine(utf8(key)) << "\t"
                << (value && value->as<std::u16string>() ? escapedLine(shown) : shown) << "\n";
    }
    return 0;
  });
}

int commandRecents(const std::string& path) {
  return query(path, [&](const PlistDictionary& dictionary) {
    const PlistPtr value = dictionary.get(u"LJRecents");
    if (const auto* list = value ? value->as<ljp::PlistArray>() : nullptr) {
      for (const auto& item : *list) {
        if (const auto* identifier = item ? item->as<std::u16string>() : nullptr) {
          std::cout << escapedLine(utf8(*identifier)) << "\n";
        }
      }
    }
    return 0;
  });
}

int commandSet(const std::string& path, const std::u16string& key, const std::string& type,
               const std::string& text) {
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
  if (!value) return usageError("'" + text + "' is not a " + type + " value");
  return modify(path, [&](PlistDictionary& dictionary) {
    dictionary.set(key, value);
    return true;
  });
}

int commandDelete(const std::string& path, const std::u16string& key) {
  return modify(path, [&](PlistDictionary& dictionary) { return dictionary.remove(key); });
}

int commandSwitch(const std::string& path, const std::u16string& prefix, const std::string& identifier,
                  const std::string& state) {
  const auto id = utf16(identifier);
  if (!id || id->empty()) return usageError("'" + identifier + "' is not an application identifier");
  bool on = false;
  if (state == "on") {
    on = true;
  } else if (state != "off") {
    return usageError("expected on or off, not '" + state + "'");
  }
  return modify(path, [&](PlistDictionary& dictionary) {
    dictionary.set(prefix + *id, PlistValue::boolean(on));
    return true;
  });
}

int run(std::vector<std::string> args) {
  std::optional<std::string> prefs;
  std::size_t i = 0;
  while (i < args.size() && args[i].size() > 1 && args[i][0] == '-') {
    const std::string& option = args[i];
    if (option == "--") {
      ++i;
      break;
    }
    if (option == "-h" || option == "--help") {
      std::cout << kUsageText;
      return 0;
    }
    if (option == "--prefs") {
      if (i + 1 >= args.size() || args[i + 1].empty()) return usageError("--prefs needs a file");
      prefs = args[i + 1];
      i += 2;
    } else if (option.rfind("--prefs=", 0) == 0 && option.size() > 8) {
      prefs = option.substr(8);
      ++i;
    } else {
      return usageError("unknown option " + option);
    }
  }
  if (i >= args.size()) return usageError("no command given");
  const std::string command = args[i];
  const std::vector<std::string> operands(args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end());
  const std::string path = prefs ? *prefs : ljp::Paths::map(kStoreSystemPath);

  auto expect = [&](std::size_t count) { return operands.size() == count; };
  auto keyOperand = [&]() { return utf16(operands[0]); };

  if (command == "list" && expect(0)) return commandList(path);
  if (command == "recents" && expect(0)) return commandRecents(path);
  if ((command == "get" && expect(1)) || (command == "delete" && expect(1)) ||
      (command == "set" && expect(3))) {
    const auto key = keyOperand();
    if (!key || key->empty()) return usageError("'" + operands[0] + "' is not a key");
    if (command == "get") return commandGet(path, *key);
    if (command == "delete") return commandDelete(path, *key);
    return commandSet(path, *key, operands[1], operands[2]);
  }
  if (command == "favourite" && expect(2))
    return commandSwitch(path, u"LJFavourite-", operands[0], operands[1]);
  if (command == "hide" && expect(2)) return commandSwitch(path, u"LJBlacklist-", operands[0], operands[1]);
  for (const char* known : {"get", "set", "delete", "list", "favourite", "hide", "recents"}) {
    if (command == known) return usageError("wrong number of operands for " + command);
  }
  return usageError("unknown command '" + command + "'");
}

}  // namespace

int main(int argc, char** argv) {
  return run(std::vector<std::string>(argv + 1, argv + argc));
}
