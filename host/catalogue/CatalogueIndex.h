// What the xdg catalogue read from its desktop entries, kept on disk between runs so that a start reads only
// the entries that changed since the last one.
//
// The index is a cache: each record holds a desktop file's stamp and what was read from it, and it is used
// only for a file whose stamp is still the same. What else decides how an entry reads (the GLib that read it,
// the languages and desktop asked for, the programs that entries name and where they were found) is stored
// with it and checked before any record is used; an index made under anything else, or one that does not
// read back exactly (damaged, cut short, from another version), is thrown away whole and made again.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "catalogue/CatalogueFs.h"
#include "catalogue/DesktopEntry.h"

namespace host {

class CatalogueIndex {
 public:
  struct Record {
    CatalogueFs::Stamp stamp;
    std::optional<DesktopEntry> entry;  // none: the file is not an application GIO would accept
  };
  using Records = std::map<std::string, Record>;  // by the desktop file's path

  // An index file larger than this is not read.
  static constexpr std::size_t kMaxFileBytes = 256u << 20;

  // The index file for a catalogue of these data folders: one file for each set of folders, under
  // $XDG_CACHE_HOME/letterjump (else ~/.cache/letterjump). Empty when neither place is known.
  static std::string defaultFile(const std::vector<std::string>& dataDirs, const std::string& home);

  // The languages and desktop that entries are read for, and the GLib that reads them.
  static std::string context();

  // The bytes of an index.
  static std::string encode(const std::string& context, const DesktopEntry::Programs& programs,
                            const Records& records);
  // The records of an index made in `context`, with `programs` set to the programs it was made with; nullopt
  // when the bytes are not exactly an index or were made in another context.
  static std::optional<Records> decode(const std::string& bytes, const std::string& context,
                                       DesktopEntry::Programs* programs);

  // Reads the index in `file`: its records when it was made in today's context and every program it names
  // is still found where it was (`programs` then holds them), else none.
  static Records read(const std::string& file, DesktopEntry::Programs* programs);
  // Replaces the index in `file`, making its folder when needed; false when it could not be written.
  static bool write(const std::string& file, const DesktopEntry::Programs& programs, const Records& records);
};

}  // namespace host
