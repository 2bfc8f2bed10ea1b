/*
 * Keeps what was read from the desktop entries in one binary file. encode writes the magic line,
 * the SHA-256 of the body and the body itself: context, programs, then records. decode takes them
 * in the same order and yields everything or nothing, so a change to the layout has to be made in
 * both and in kMagic. read and write put files around the two, and read also checks that each
 * stored program is still found at its stored path.
 */
#include "catalogue/CatalogueIndex.h"

#include <glib.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>

#include "catalogue/Catalogue.h"
#include "platform/store/AtomicFile.h"

namespace host {

namespace {

// Changes whenever what is stored, or how an entry is read, changes.
constexpr std::string_view kMagic = "letterjump xdg index 1\n";
constexpr std::size_t kDigestBytes = 32;  // SHA-256

std::string sha256(std::string_view bytes) {
  GChecksum* checksum = g_checksum_new(G_CHECKSUM_SHA256);
  g_checksum_update(checksum, reinterpret_cast<const guchar*>(bytes.data()),
                    static_cast<gssize>(bytes.size()));
  std::string digest(kDigestBytes, '\0');
  // Goes in as the room in the buffer and comes out as the number of bytes written.
  gsize length = digest.size();
  g_checksum_get_digest(checksum, reinterpret_cast<guint8*>(digest.data()), &length);
  g_checksum_free(checksum);
  digest.resize(length);
  return digest;
}

// Numbers take eight bytes, highest first, whatever the machine's byte order. A text is its length
// followed by its bytes, so it may contain any byte: "ab" takes ten bytes, the number 2 and the
// two letters.
class Writer {
 public:
  void number(std::uint64_t value) {
    for (int shift = 56; shift >= 0; shift -= 8) out_.push_back(static_cast<char>(value >> shift));
  }
  void text(std::string_view value) {
    number(value.size());
    out_.append(value);
  }
  std::string& bytes() { return out_; }

 private:
  std::string out_;
};

// Reads what Writer wrote; any read past the end or any length past what is left fails the whole read.
class Reader {
 public:
  // Holds a view and no copy, so the bytes must outlive the Reader.
  explicit Reader(std::string_view in) : in_(in) {}
  bool number(std::uint64_t* value) {
    if (in_.size() < 8) return false;
    *value = 0;
    for (int i = 0; i < 8; ++i) *value = (*value << 8) | static_cast<unsigned char>(in_[i]);
    in_.remove_prefix(8);
    return true;
  }
  bool signedNumber(std::int64_t* value) {
    std::uint64_t raw = 0;
    if (!number(&raw)) return false;
    *value = static_cast<std::int64_t>(raw);
    return true;
  }
  bool text(std::string* value) {
    std::uint64_t size = 0;
    if (!number(&size) || size > in_.size()) return false;
    value->assign(in_.substr(0, size));
    in_.remove_prefix(size);
    return true;
  }
  // A count of items of at least `itemBytes` each that the rest can hold.
  bool count(std::uint64_t* value, std::size_t itemBytes) {
    // Keeps a wrong count from starting a long loop. Dividing avoids the overflow a product could
    // have: with 100 bytes left and items of 16, at most 6 are accepted.
    return number(value) && *value <= in_.size() / itemBytes;
  }
  bool done() const { return in_.empty(); }

 private:
  std::string_view in_;
};

void writeStamp(Writer& out, const CatalogueFs::Stamp& stamp) {
  out.number(stamp.device);
  out.number(stamp.inode);
  out.number(static_cast<std::uint64_t>(stamp.size));
  out.number(static_cast<std::uint64_t>(stamp.modifiedNs));
  out.number(static_cast<std::uint64_t>(stamp.changedNs));
  out.number(stamp.folder ? 1 : 0);
}

bool readStamp(Reader& in, CatalogueFs::Stamp* stamp) {
  std::uint64_t folder = 0;
  // The order is that of writeStamp. The folder flag must be 0 or 1, the two values written there.
  if (!in.number(&stamp->device) || !in.number(&stamp->inode) || !in.signedNumber(&stamp->size) ||
      !in.signedNumber(&stamp->modifiedNs) || !in.signedNumber(&stamp->changedNs) || !in.number(&folder) ||
      folder > 1)
    return false;
  stamp->folder = folder == 1;
  return true;
}

bool readRecord(Reader& in, std::string* path, CatalogueIndex::Record* record) {
  std::uint64_t kind = 0;
  // The kinds are those encode writes: 0 for a file without an entry, 1 for an entry that is not
  // shown, 2 for one that is. Only 1 and 2 are followed by a name and an icon.
  if (!in.text(path) || !readStamp(in, &record->stamp) || !in.number(&kind) || kind > 2) return false;
  if (kind == 0) return true;
  DesktopEntry entry;
  entry.shown = kind == 2;
  if (!in.text(&entry.name) || !in.text(&entry.icon)) return false;
  record->entry = std::move(entry);
  return true;
}

}  // namespace

std::string CatalogueIndex::defaultFile(const std::vector<std::string>& dataDirs, const std::string& home) {
  std::string folder;
  // A relative path counts as unset, and the home folder is tried next.
  if (const char* cache = std::getenv("XDG_CACHE_HOME"); cache && cache[0] == '/') {
    folder = cache;
  } else if (!home.empty() && home[0] == '/') {
    folder = home + "/.cache";
  } else {
    return {};
  }
  std::string folders;
  // The NUL after each folder keeps different lists apart: without it, "/a" and "/b" would hash
  // like the single folder "/a/b". The order of the folders changes the name too.
  for (const auto& dir : dataDirs) folders.append(dir).push_back('\0');
  gchar* name =
      g_compute_checksum_for_string(G_CHECKSUM_SHA256, folders.data(), static_cast<gssize>(folders.size()));
  // 32 hexadecimal digits, half of the hash, are enough to tell the sets of folders apart.
  std::string file = folder + "/letterjump/xdg-" + std::string(name).substr(0, 32) + ".index";
  g_free(name);
  return file;
}

std::string CatalogueIndex::context() {
  // These variables give the version of the GLib that is running, where the macros of similar name
  // give the one compiled against.
  std::string context = "glib " + std::to_string(glib_major_version) + "." +
                        std::to_string(glib_minor_version) + "." + std::to_string(glib_micro_version) +
                        "\nnames " + std::to_string(Catalogue::kMaxNameLength) + "\nlanguages";
  for (const gchar* const* language = g_get_language_names(); *language; ++language)
    context.append(" ").append(*language);
  const char* desktop = std::getenv("XDG_CURRENT_DESKTOP");
  // An unset desktop and an empty one give the same context.
  context.append("\ndesktop ").append(desktop ? desktop : "");
  return context;
}

std::string CatalogueIndex::encode(const std::string& context, const DesktopEntry::Programs& programs,
                                   const Records& records) {
  Writer body;
  body.text(context);
  body.number(programs.size());
  for (const auto& [name, path] : programs) {
    body.text(name);
    body.text(path);
  }
  body.number(records.size());
  for (const auto& [path, record] : records) {
    body.text(path);
    writeStamp(body, record.stamp);
    body.number(!record.entry ? 0 : record.entry->shown ? 2 : 1);
    if (record.entry) {
      body.text(record.entry->name);
      body.text(record.entry->icon);
    }
  }
  // The hash covers the body only; decode compares the magic line by itself.
  return std::string(kMagic) + sha256(body.bytes()) + body.bytes();
}

std::optional<CatalogueIndex::Records> CatalogueIndex::decode(const std::string& bytes,
                                                              const std::string& context,
                                                              DesktopEntry::Programs* programs) {
  const std::size_t head = kMagic.size() + kDigestBytes;
  // The size is checked first, so that both parts of the head can be cut out below. A body of no
  // bytes gets past this and fails at the context.
  if (bytes.size() < head || bytes.compare(0, kMagic.size(), kMagic) != 0) return std::nullopt;
  const std::string_view body = std::string_view(bytes).substr(head);
  if (sha256(body) != bytes.substr(kMagic.size(), kDigestBytes)) return std::nullopt;
  Reader in(body);
  std::string madeIn;
  if (!in.text(&madeIn) || madeIn != context) return std::nullopt;
  std::uint64_t count = 0;
  DesktopEntry::Programs found;
  // A program takes at least 16 bytes: the lengths of its two texts.
  if (!in.count(&count, 16)) return std::nullopt;
  for (std::uint64_t i = 0; i < count; ++i) {
    std::string name, path;
    // A path or name that comes twice cannot have come from a map, so the index is refused.
    if (!in.text(&name) || !in.text(&path) || !found.emplace(std::move(name), std::move(path)).second)
      return std::nullopt;
  }
  Records records;
  // A record takes at least 64 bytes: 8 for the path's length, 48 for the six numbers of the stamp
  // and 8 for the kind.
  if (!in.count(&count, 64)) return std::nullopt;
  for (std::uint64_t i = 0; i < count; ++i) {
    std::string path;
    Record record;
    if (!readRecord(in, &path, &record) || !records.emplace(std::move(path), std::move(record)).second)
      return std::nullopt;
  }
  // Bytes left over are refused as well. `programs` is set only after this last check, so a failed
  // decode leaves it untouched.
  if (!in.done()) return std::nullopt;
  *programs = std::move(found);
  return records;
}

CatalogueIndex::Records CatalogueIndex::read(const std::string& file, DesktopEntry::Programs* programs) {
  // Cleared first, so that each early return leaves no programs beside its empty records.
  programs->clear();
  std::string bytes;
  // A true result from AtomicFile means failure, here and in write.
  if (file.empty() || ljp::AtomicFile::read(file, kMaxFileBytes, bytes)) return {};
  DesktopEntry::Programs stored;
  auto records = decode(bytes, context(), &stored);
  if (!records) return {};
  // A program installed, removed or moved since changes which entries GIO accepts and how they start.
  for (const auto& [name, path] : stored)
    if (DesktopEntry::programPath(name) != path) return {};
  *programs = std::move(stored);
  return std::move(*records);
}

bool CatalogueIndex::write(const std::string& file, const DesktopEntry::Programs& programs,
                           const Records& records) {
  if (file.empty()) return false;
  std::error_code ignored;
  // Its error is dropped because the result comes from the write below.
  std::filesystem::create_directories(std::filesystem::path(file).parent_path(), ignored);
  // Another host writing the same index at this moment loses only its own write of a cache.
  ljp::AtomicFile::removeStaleTemporaries(file);
  return !ljp::AtomicFile::write(file, encode(context(), programs, records));
}

}  // namespace host
