// What the xdg catalogue read from its desktop entries, kept on disk between runs so that a start reads only
// the entries that changed since the last one.
//
// The index is a cache: each record holds a desktop file's stamp and what was read from it, and it is used
// only for a file whose stamp is still the same. What else decides how an entry reads (the GLib that read it,
// the languages and desktop asked for, the programs that entries name and where they were found) is stored
// with it and checked before any record is used; an index made under anything else, or one that does not
// read back exactly (damaged, cut short, from another version), is thrown away whole and made again.
//
// The index is only as trusted as the folder it is in: it is read and written only in a folder of the user's
// own that no one else may write (made 0700), never through a link, and signed with a key kept beside it that
// only the user may read (HMAC-SHA-256: a checksum alone anyone could compute again over a forged index).
// What a record says of an entry (its name, whether it is shown) is used only while the entry's stamp is the
// same, and a name is held to the bounds of a desktop entry's. So an index that says more than the entries
// would can only be made by a program that runs as the user and reads the key, and such a program can as
// well write a desktop entry into the user's own applications folder, which comes before every other.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "apps/DesktopEntry.h"
#include "base/CatalogueFs.h"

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

  // The bytes of an index signed with `key`.
  static std::string encode(const std::string& key, const std::string& context,
                            const DesktopEntry::Programs& programs, const Records& records);
  // The records of an index made in `context` and signed with `key`, with `programs` set to the programs it
  // was made with; nullopt when the bytes are not exactly such an index or a name is not one an entry could
  // have.
  static std::optional<Records> decode(const std::string& key, const std::string& bytes,
                                       const std::string& context, DesktopEntry::Programs* programs);

  // Reads the index in `file`: its records when its folder is the user's own, it was made in today's context
  // and every program it names is still found where it was (`programs` then holds them), else none.
  static Records read(const std::string& file, DesktopEntry::Programs* programs);
  // Replaces the index in `file`, making its folder (0700) when needed; false when it could not be written or
  // its folder is not the user's own.
  static bool write(const std::string& file, const DesktopEntry::Programs& programs, const Records& records);
};

}  // namespace host
