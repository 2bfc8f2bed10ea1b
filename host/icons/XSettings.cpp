/*
 * Fetches one property from the X server and walks its bytes to a named setting. The calls that
 * take only a name get the bytes from block() and hand them to the parsers, which need no display
 * and work on bytes from anywhere. block() keeps its connection and the two atoms between calls,
 * but asks for the selection's owner and the property anew each time, so a restarted daemon or a
 * changed setting is seen at the next call. Failures on the way end as an empty block, which the
 * parsers answer with nullopt.
 */
#include "icons/XSettings.h"

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "base/LazyLibrary.h"

namespace host {

namespace {

// decltype takes just the signatures from the header, so nothing here refers to libxcb's symbols
// at link time.
struct Xcb {
  decltype(&xcb_connect) connect = nullptr;
  decltype(&xcb_connection_has_error) hasError = nullptr;
  decltype(&xcb_disconnect) disconnect = nullptr;
  decltype(&xcb_intern_atom) internAtom = nullptr;
  decltype(&xcb_intern_atom_reply) internAtomReply = nullptr;
  decltype(&xcb_get_selection_owner) selectionOwner = nullptr;
  decltype(&xcb_get_selection_owner_reply) selectionOwnerReply = nullptr;
  decltype(&xcb_get_property) getProperty = nullptr;
  decltype(&xcb_get_property_reply) getPropertyReply = nullptr;
  decltype(&xcb_get_property_value) propertyValue = nullptr;
  decltype(&xcb_get_property_value_length) propertyValueLength = nullptr;

  // Both statics are set up once, at the first call, the library before the table that binds from
  // it. Callers must test for null before using a pointer.
  static const Xcb* load() {
    static host::LazyLibrary library("libxcb.so.1");
    static const Xcb functions = [] {
      Xcb loaded;
      library.bind(loaded.connect, "xcb_connect");
      library.bind(loaded.hasError, "xcb_connection_has_error");
      library.bind(loaded.disconnect, "xcb_disconnect");
      library.bind(loaded.internAtom, "xcb_intern_atom");
      library.bind(loaded.internAtomReply, "xcb_intern_atom_reply");
      library.bind(loaded.selectionOwner, "xcb_get_selection_owner");
      library.bind(loaded.selectionOwnerReply, "xcb_get_selection_owner_reply");
      library.bind(loaded.getProperty, "xcb_get_property");
      library.bind(loaded.getPropertyReply, "xcb_get_property_reply");
      library.bind(loaded.propertyValue, "xcb_get_property_value");
      library.bind(loaded.propertyValueLength, "xcb_get_property_value_length");
      return loaded;
    }();
    return library.ok() ? &functions : nullptr;
  }
};

// The settings block is written in the byte order its first byte names.
class Block {
 public:
  explicit Block(std::string_view bytes) : bytes_(bytes), big_(!bytes.empty() && bytes[0] == 1) {}
  // at_ stays at or below the block's size, so the subtraction cannot wrap, and comparing this way
  // round cannot overflow for a huge n.
  bool skip(std::size_t n) {
    if (bytes_.size() - at_ < n) return false;
    at_ += n;
    return true;
  }
  bool card16(std::uint32_t* value) { return number(2, value); }
  bool card32(std::uint32_t* value) { return number(4, value); }
  // Strings are padded to a multiple of four bytes, and the padding must be present too: a size of
  // 17 skips 3 more, a size of 8 skips none.
  bool text(std::size_t size, std::string* value) {
    if (bytes_.size() - at_ < size) return false;
    value->assign(bytes_.substr(at_, size));
    at_ += size;
    return skip((4 - size % 4) % 4);
  }
  bool byte(std::uint32_t* value) { return number(1, value); }

 private:
  bool number(std::size_t size, std::uint32_t* value) {
    if (bytes_.size() - at_ < size) return false;
    *value = 0;
    for (std::size_t i = 0; i < size; ++i) {
      // The most significant byte is taken first in either order: for a little-endian 10 00 00 00
      // (hex) the loop reads offsets 3, 2, 1, 0 and ends with 16.
      const auto b = static_cast<unsigned char>(bytes_[at_ + (big_ ? i : size - 1 - i)]);
      *value = (*value << 8) | b;
    }
    at_ += size;
    return true;
  }

  std::string_view bytes_;
  bool big_;
  std::size_t at_{0};
};

// The 1 asks for the atom only if it exists already, so looking for settings adds no names to the
// server. XCB_ATOM_NONE stands for both an unknown name and a failed request.
xcb_atom_t atom(const Xcb& x, xcb_connection_t* connection, const std::string& name) {
  auto reply = x.internAtomReply(
      connection, x.internAtom(connection, 1, static_cast<std::uint16_t>(name.size()), name.c_str()),
      nullptr);
  const xcb_atom_t found = reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
  std::free(reply);
  return found;
}

}  // namespace

namespace {

// Walks a settings block to the setting of that name: its type (0 an integer, 1 a string, 2 a colour) and,
// for the first two, its value. False when the block is not whole or has no such setting.
bool findSetting(std::string_view bytes, std::string_view name, std::uint32_t* type, std::uint32_t* number,
                 std::string* text) {
  Block in(bytes);
  std::uint32_t order = 0, serial = 0, count = 0;
  // The header is 12 bytes: the byte order, 3 unused, the serial and the count.
  if (!in.byte(&order) || order > 1 || !in.skip(3) || !in.card32(&serial) || !in.card32(&count)) return false;
  // A count larger than the data does no harm: each turn must read at least 8 bytes, so the walk
  // fails at the end of the block.
  for (std::uint32_t i = 0; i < count; ++i) {
    std::uint32_t kind = 0, nameLength = 0, lastChange = 0;
    std::string settingName;
    // An entry's head is its type, an unused byte, the name's length, the padded name and a change
    // serial. "Net/IconThemeName" with the value "Adwaita" takes 4 + 20 + 4, then 4 + 8 for the
    // value: 40 bytes.
    if (!in.byte(&kind) || !in.skip(1) || !in.card16(&nameLength) || !in.text(nameLength, &settingName) ||
        !in.card32(&lastChange))
      return false;
    const bool wanted = settingName == name;
    // Values of unwanted settings are read as well, since that is how the next entry is found.
    // They land in the same outputs, so number and text mean something only after a true result
    // and for the type returned.
    if (kind == 0) {
      if (!in.card32(number)) return false;
    } else if (kind == 1) {
      std::uint32_t length = 0;
      if (!in.card32(&length) || !in.text(length, text)) return false;
    } else if (kind == 2) {
      if (!in.skip(8)) return false;
    } else {
      // The length of an unknown type's value is not known, so nothing after it can be located.
      return false;
    }
    // The walk ends here, so whatever follows the wanted setting is not checked.
    if (wanted) {
      *type = kind;
      return true;
    }
  }
  return false;
}

}  // namespace

std::optional<std::string> XSettings::parse(std::string_view bytes, std::string_view name) {
  std::uint32_t type = 0, number = 0;
  std::string text;
  if (!findSetting(bytes, name, &type, &number, &text) || type != 1) return std::nullopt;
  return text;
}

std::optional<std::int32_t> XSettings::parseInteger(std::string_view bytes, std::string_view name) {
  std::uint32_t type = 0, number = 0;
  std::string text;
  if (!findSetting(bytes, name, &type, &number, &text) || type != 0) return std::nullopt;
  // The bits are read as signed: 0xFFFFFFFF becomes -1.
  return static_cast<std::int32_t>(number);
}

std::string XSettings::string(const std::string& name) {
  // A setting that is present but empty looks the same here as a missing one; parse tells them
  // apart.
  return parse(block(), name).value_or("");
}

std::optional<std::int32_t> XSettings::integer(const std::string& name) {
  return parseInteger(block(), name);
}

std::string XSettings::block() {
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) return {};
  const Xcb* x = Xcb::load();
  if (!x) return {};
  // One connection for the process, kept: the launcher reads the settings at every activation, and a new
  // client's connection took from 2 to over 200 ms on a busy X server, where two requests on a kept one take
  // a fraction of a millisecond.
  struct Link {
    xcb_connection_t* connection{nullptr};
    std::string display;
    xcb_atom_t selection{XCB_ATOM_NONE};
    xcb_atom_t property{XCB_ATOM_NONE};
  };
  static Link link;
  // A broken connection stays broken, and a changed DISPLAY names another server; both call for a
  // new connection and new atoms, as atoms belong to one server.
  if (link.connection && (x->hasError(link.connection) || link.display != display)) {
    x->disconnect(link.connection);
    link = Link{};
  }
  if (!link.connection) {
    int screen = 0;
    xcb_connection_t* connection = x->connect(nullptr, &screen);
    if (!connection) return {};
    // xcb reports a failed connection through an object that must still be disconnected to free
    // it.
    if (x->hasError(connection)) {
      x->disconnect(connection);
      return {};
    }
    link.connection = connection;
    link.display = display;
    // connect fills in the screen that DISPLAY names: ":0.1" gives 1 and so _XSETTINGS_S1.
    link.selection = atom(*x, connection, "_XSETTINGS_S" + std::to_string(screen));
    link.property = atom(*x, connection, "_XSETTINGS_SETTINGS");
  }
  xcb_connection_t* connection = link.connection;
  std::string value;
  auto owner =
      link.selection != XCB_ATOM_NONE
          ? x->selectionOwnerReply(connection, x->selectionOwner(connection, link.selection), nullptr)
          : nullptr;
  if (owner && owner->owner != XCB_WINDOW_NONE && link.property != XCB_ATOM_NONE) {
    // A settings block is small; a quarter of a mebibyte is far more than any daemon publishes.
    auto reply = x->getPropertyReply(
        connection, x->getProperty(connection, 0, owner->owner, link.property, link.property, 0, 65536),
        nullptr);
    if (reply) {
      // This points into the reply, so the bytes are copied before the reply is freed. A property
      // of another type comes back with no bytes and leaves the value empty.
      const auto* data = static_cast<const char*>(x->propertyValue(reply));
      const int length = x->propertyValueLength(reply);
      if (data && length > 0) value.assign(data, static_cast<std::size_t>(length));
    }
    std::free(reply);
  }
  std::free(owner);
  return value;
}

}  // namespace host
