/*
 * Changes a preferences file by reading it, handing its values to a callback and writing the
 * result, all while one StoreLock is held. A damaged file is either left alone or first renamed to
 * a free name, after which the change starts from an empty dictionary. The raw bytes, the format
 * and the values from before the change go to StoreWriter with the new values, because it rewrites
 * only the entries that differ where it can.
 */
#include "platform/store/PreferencesStore.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>

#include "platform/store/AtomicFile.h"
#include "platform/store/StoreWriter.h"

namespace ljp {

namespace {

std::error_code systemError(int code) {
  return {code, std::generic_category()};
}

// Renames without replacing whatever holds the new name; EEXIST when something does.
std::error_code renameNoReplace(const std::string& from, const std::string& to) {
  // The kernel checks and renames in one step, so a file that appears at the new name meanwhile is
  // not overwritten.
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return {};
  if (errno != EINVAL && errno != ENOSYS) return systemError(errno);
  // A file system without the flag: a hard link claims the name just as exclusively.
  if (::link(from.c_str(), to.c_str()) != 0) return systemError(errno);
  // If the old name cannot be removed, the new one is taken back so that the file does not stay
  // under both. errno is saved first because the second unlink may change it.
  if (::unlink(from.c_str()) != 0) {
    const int error = errno;
    ::unlink(to.c_str());
    return systemError(error);
  }
  return {};
}

}  // namespace

std::vector<std::u16string> PreferencesStore::recents(const PlistDictionary& values, const char16_t* key) {
  std::vector<std::u16string> identifiers;
  const PlistPtr stored = values.get(key);
  if (const auto* list = stored ? stored->as<PlistArray>() : nullptr) {
    for (const auto& item : *list) {
      if (const auto* identifier = item ? item->as<std::u16string>() : nullptr)
        identifiers.push_back(*identifier);
    }
  }
  return identifiers;
}

// With the plain name and ".1" taken, n reaches 2 and the file becomes "<path>.unreadable.2"; once
// ".999" is taken too, the result is EEXIST.
std::error_code PreferencesStore::keepAside(const std::string& path, std::string* keptAs) {
  constexpr int kNames = 1000;
  for (int n = 0; n < kNames; ++n) {
    std::string name = path + ".unreadable";
    if (n > 0) name.append(".").append(std::to_string(n));
    const std::error_code error = renameNoReplace(path, name);
    if (!error) {
      if (keptAs) *keptAs = name;
      return {};
    }
    if (error.value() != EEXIST && error.value() != ENOTEMPTY) return error;
  }
  return systemError(EEXIST);
}

PreferencesStore::Outcome PreferencesStore::update(const std::function<bool(PlistDictionary&)>& change,
                                                   OnDamage onDamage,
                                                   std::chrono::milliseconds patience) const {
  Outcome outcome;
  StoreLock lock(path_, patience);
  if (!lock.held()) {
    outcome.problem = "cannot lock " + path_ + ": " +
                      (lock.error().value() == ETIMEDOUT ? std::string("another program holds it")
                                                         : lock.error().message());
    return outcome;
  }
  // A store reached through a link is judged, kept aside and replaced where it really is.
  const std::string target = AtomicFile::resolveLinks(path_);
  std::string original;
  PlistRead current = PropertyListFile::load(target, true, {}, &original);
  PlistDictionary values;
  PlistFormat format = PlistFormat::Xml;
  if (current.ok()) {
    values = *current.root->as<PlistDictionary>();
    format = current.format;
  } else if (PlistBounds::isDamage(current.problem) && onDamage == OnDamage::KeepAside) {
    std::string keptAs;
    if (const auto error = keepAside(target, &keptAs)) {
      outcome.problem = current.message(path_) + "; it cannot be kept aside (" + error.message() +
                        "), so it is not replaced";
      return outcome;
    }
    // load filled this with the damaged bytes; left in place, they would reach StoreWriter as an
    // existing store to splice into.
    original.clear();
  } else if (current.problem != PlistProblem::Missing) {
    // A missing file passes on with no values and the XML format, so the first change creates the
    // store.
    outcome.problem = current.message(path_) + "; not changed";
    return outcome;
  }
  const PlistDictionary before = values;
  if (!change(values)) return outcome;

  AtomicFile::removeStaleTemporaries(target);
  const auto written = StoreWriter::write(target, original, format, current.altered, before, values);
  if (written.error) {
    outcome.problem = "cannot write " + path_ + ": " + written.problem() + "; not changed";
    return outcome;
  }
  if (!written.note.empty()) outcome.note = path_ + " is " + written.note;
  outcome.written = true;
  return outcome;
}

}  // namespace ljp
