#include "platform/store/PlistBridge.h"

#include <plist/plist.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "platform/base/Utf.h"

namespace ljp {

namespace {

// libplist's writers recurse without a bound too.
constexpr int kMaxWriteDepth = 64;

struct NodeDeleter {
  void operator()(void* node) const { plist_free(node); }
};
using Node = std::unique_ptr<void, NodeDeleter>;

PlistPtr fromNode(plist_t node) {
  switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
      std::uint8_t v = 0;
      plist_get_bool_val(node, &v);
      return PlistValue::boolean(v != 0);
    }
    case PLIST_UINT: {
      std::uint64_t v = 0;
      plist_get_uint_val(node, &v);
      PlistInteger integer{static_cast<std::int64_t>(v), false};
      if (v > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
        // libplist keeps one bit apart for values read as unsigned; a fresh node of the same value lacks
        // it, so the two compare unequal exactly when the value was unsigned.
        Node probe(plist_new_uint(v));
        integer.isUnsigned = plist_compare_node_value(node, probe.get()) == 0;
      }
      return std::make_shared<PlistValue>(PlistValue::Storage{integer});
    }
    case PLIST_REAL: {
      double v = 0;
      plist_get_real_val(node, &v);
      return PlistValue::real(v);
    }
    case PLIST_STRING: {
      std::uint64_t length = 0;
      const char* text = plist_get_string_ptr(node, &length);
      return PlistValue::string(utf16FromUtf8(text ? std::string_view(text, length) : ""));
    }
    case PLIST_DATA: {
      std::uint64_t length = 0;
      const char* bytes = plist_get_data_ptr(node, &length);
      PlistData data;
      if (bytes) data.assign(bytes, bytes + length);
      return std::make_shared<PlistValue>(PlistValue::Storage{std::move(data)});
    }
    case PLIST_DATE: {
      std::int32_t sec = 0, usec = 0;
      plist_get_date_val(node, &sec, &usec);
      // libplist keeps dates in 32-bit seconds: one beyond them (before 1933 or after 2069) comes out as the
      // lowest value, 1932-12-13. Such a date is marked so that it is never written back altered.
      // The microseconds come without the sign of a date before 2001.
      const bool exact = sec != std::numeric_limits<std::int32_t>::min();
      const double seconds = sec < 0 ? sec - usec / 1e6 : sec + usec / 1e6;
      return std::make_shared<PlistValue>(PlistValue::Storage{PlistDate{seconds, exact}});
    }
    case PLIST_UID: {
      std::uint64_t v = 0;
      plist_get_uid_val(node, &v);
      return std::make_shared<PlistValue>(PlistValue::Storage{PlistUid{v}});
    }
    case PLIST_ARRAY: {
      PlistArray items;
      items.reserve(plist_array_get_size(node));
      plist_array_iter iter = nullptr;
      plist_array_new_iter(node, &iter);
      if (!iter) return nullptr;
      bool ok = true;
      while (ok) {
        plist_t item = nullptr;
        plist_array_next_item(node, iter, &item);
        if (!item) break;
        auto converted = fromNode(item);
        ok = converted != nullptr;
        if (ok) items.push_back(std::move(converted));
      }
      std::free(iter);
      return ok ? PlistValue::array(std::move(items)) : nullptr;
    }
    case PLIST_DICT: {
      PlistDictionary dictionary;
      plist_dict_iter iter = nullptr;
      plist_dict_new_iter(node, &iter);
      bool ok = iter != nullptr;
      while (ok) {
        char* key = nullptr;
        plist_t value = nullptr;
        plist_dict_next_item(node, iter, &key, &value);
        if (!value) {
          std::free(key);
          break;
        }
        auto converted = key ? fromNode(value) : nullptr;
        ok = converted != nullptr;
        if (ok) dictionary.set(utf16FromUtf8(key), std::move(converted));
        std::free(key);
      }
      std::free(iter);
      return ok ? PlistValue::dictionary(std::move(dictionary)) : nullptr;
    }
    default:
      return nullptr;
  }
}

// Strings cross into libplist as C strings; a NUL inside one would cut it short without a word.
bool toUtf8(const std::u16string& text, std::string& out) {
  if (text.find(u'\0') != std::u16string::npos) return false;
  out = utf8FromUtf16(text);
  return true;
}

Node toNode(const PlistValue& value, int depth) {
  if (const auto* v = value.as<bool>()) return Node(plist_new_bool(*v ? 1 : 0));
  if (const auto* v = value.as<PlistInteger>()) {
    if (!v->isUnsigned || v->value >= 0) return Node(plist_new_uint(static_cast<std::uint64_t>(v->value)));
    // A fresh node cannot be marked unsigned; one read from text can.
    char text[64];
    const int length = std::snprintf(text, sizeof text, "<plist><integer>%llu</integer></plist>",
                                     static_cast<unsigned long long>(v->unsignedValue()));
    plist_t node = nullptr;
    plist_from_xml(text, static_cast<std::uint32_t>(length), &node);
    return Node(node);
  }
  if (const auto* v = value.as<double>()) return Node(plist_new_real(*v));
  if (const auto* v = value.as<std::u16string>()) {
    std::string text;
    if (!toUtf8(*v, text)) return nullptr;
    return Node(plist_new_string(text.c_str()));
  }
  if (const auto* v = value.as<PlistData>()) {
    return Node(plist_new_data(reinterpret_cast<const char*>(v->data()), v->size()));
  }
  if (const auto* v = value.as<PlistDate>()) {
    // A date libplist cannot hold is refused rather than moved to another day.
    const double seconds = v->secondsSince2001;
    if (!v->exact || !std::isfinite(seconds) || seconds < -2147483648.0 || seconds >= 2147483647.0)
      return nullptr;
    double whole = std::floor(seconds);
    auto micro = static_cast<std::int32_t>(std::lround((seconds - whole) * 1e6));
    if (micro >= 1'000'000) {
      whole += 1;
      micro = 0;
    }
    return Node(plist_new_date(static_cast<std::int32_t>(whole), micro));
  }
  if (const auto* v = value.as<PlistUid>()) return Node(plist_new_uid(v->value));
  if (depth >= kMaxWriteDepth) return nullptr;  // libplist's writers recurse without a bound
  if (const auto* v = value.as<PlistArray>()) {
    Node array(plist_new_array());
    for (const auto& item : *v) {
      Node child = item ? toNode(*item, depth + 1) : nullptr;
      if (!child) return nullptr;
      plist_array_append_item(array.get(), child.release());
    }
    return array;
  }
  if (const auto* v = value.as<PlistDictionary>()) {
    Node dictionary(plist_new_dict());
    for (const auto& [key, item] : v->entries()) {
      std::string keyText;
      Node child = item && toUtf8(key, keyText) ? toNode(*item, depth + 1) : nullptr;
      if (!child) return nullptr;
      plist_dict_set_item(dictionary.get(), keyText.c_str(), child.release());
    }
    return dictionary;
  }
  return nullptr;
}

}  // namespace

PlistPtr PlistBridge::parse(std::string_view bytes, PlistFormat format) {
  plist_t root = nullptr;
  const auto length = static_cast<std::uint32_t>(bytes.size());
  if (format == PlistFormat::Binary) {
    plist_from_bin(bytes.data(), length, &root);
  } else {
    plist_from_xml(bytes.data(), length, &root);
  }
  if (!root) return nullptr;
  Node owner(root);
  return fromNode(root);
}

std::optional<char16_t> PlistBridge::firstOutsideXml(const std::u16string& text) {
  for (const char16_t c : text) {
    if ((c < 0x20 && c != u'\t' && c != u'\n' && c != u'\r') || c == 0xFFFE || c == 0xFFFF) return c;
  }
  return std::nullopt;
}

std::optional<char16_t> PlistBridge::firstOutsideXml(const PlistValue& value) {
  if (const auto* v = value.as<std::u16string>()) return firstOutsideXml(*v);
  if (const auto* v = value.as<PlistArray>()) {
    for (const auto& item : *v) {
      if (const auto c = item ? firstOutsideXml(*item) : std::nullopt) return c;
    }
  }
  if (const auto* v = value.as<PlistDictionary>()) {
    for (const auto& [key, item] : v->entries()) {
      if (const auto c = firstOutsideXml(key)) return c;
      if (const auto c = item ? firstOutsideXml(*item) : std::nullopt) return c;
    }
  }
  return std::nullopt;
}

std::optional<std::string> PlistBridge::serialize(const PlistValue& root, PlistFormat format) {
  if (format == PlistFormat::Xml && firstOutsideXml(root)) return std::nullopt;
  Node node = toNode(root, 0);
  if (!node) return std::nullopt;
  char* out = nullptr;
  std::uint32_t length = 0;
  if (format == PlistFormat::Binary) {
    plist_to_bin(node.get(), &out, &length);
  } else {
    plist_to_xml(node.get(), &out, &length);
  }
  if (!out) return std::nullopt;
  std::string bytes;
  if (format == PlistFormat::Binary) {
    bytes.assign(out, length);
    plist_to_bin_free(out);
    return bytes;
  }
  // libplist writes a carriage return raw, and a reader takes a raw one for a line break: as a character
  // reference it comes back as it was. libplist's own layout uses line feeds only, so every CR is text.
  bytes.reserve(length);
  for (std::uint32_t i = 0; i < length; ++i) {
    if (out[i] == '\r') {
      bytes += "&#13;";
    } else {
      bytes += out[i];
    }
  }
  plist_to_xml_free(out);
  return bytes;
}

}  // namespace ljp
