// Sections: the scanner's pieces (tags, markup to step over, key text, whole elements); the scan of a store;
// applying changes; laying libplist's XML out.
#include "platform/store/PlistXmlSplice.h"

#include <algorithm>
#include <cstdlib>

#include "platform/base/Utf.h"

namespace ljp {

namespace {

constexpr auto npos = std::string_view::npos;

bool isSpace(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool startsAt(std::string_view s, std::size_t i, std::string_view prefix) {
  // substr throws when the start lies past the end, hence the test first; a tail shorter than the
  // prefix simply compares unequal.
  return i <= s.size() && s.substr(i, prefix.size()) == prefix;
}

// ---------------------------------------------------------------------------------------------------------
// The scanner's pieces

struct Tag {
  // A view into the scanned text, valid only as long as that text is.
  std::string_view name;
  bool closing{false};
  bool selfClosing{false};
  std::size_t end{0};  // just after '>'
};

// The tag at s[i] ('<'), or nullopt when there is no plain element tag there.
std::optional<Tag> readTag(std::string_view s, std::size_t i) {
  if (!startsAt(s, i, "<")) return std::nullopt;
  Tag tag;
  tag.closing = startsAt(s, i, "</");
  std::size_t j = i + (tag.closing ? 2 : 1);
  const std::size_t nameStart = j;
  while (j < s.size() && !isSpace(s[j]) && s[j] != '/' && s[j] != '>' && s[j] != '<') {
    // Refusing these characters keeps comments, CDATA sections, instructions and document types
    // from passing as elements, since "<!" and "<?" fail on their first name character.
    if (s[j] == '!' || s[j] == '?' || s[j] == '&' || s[j] == '"' || s[j] == '\'') return std::nullopt;
    ++j;
  }
  if (j == nameStart) return std::nullopt;
  tag.name = s.substr(nameStart, j - nameStart);
  while (j < s.size() && s[j] != '>') {
    if (s[j] == '<') return std::nullopt;
    if (tag.closing && !isSpace(s[j])) return std::nullopt;
    // A quoted attribute value is jumped over whole, so a '>' or '<' inside it neither ends the
    // tag nor makes it fail.
    if (s[j] == '"' || s[j] == '\'') {
      j = s.find(s[j], j + 1);
      if (j == npos) return std::nullopt;
    }
    ++j;
  }
  if (j >= s.size()) return std::nullopt;
  // Only a slash directly before '>' counts; in <a b="x/"> the character there is the quote, so
  // the tag stays open.
  tag.selfClosing = !tag.closing && s[j - 1] == '/';
  tag.end = j + 1;
  return tag;
}

// Steps over white space, comments, processing instructions and (in the prolog) a document type without an
// internal subset. False on anything it cannot follow for certain.
bool skipMisc(std::string_view s, std::size_t& i, bool prolog) {
  while (true) {
    while (i < s.size() && isSpace(s[i])) ++i;
    std::size_t end = npos;
    if (startsAt(s, i, "<?")) {
      // The parser ends an instruction at the first "?>"; the bounds check steps over quoted runs. Where the
      // two would differ, the scan is in doubt.
      end = s.find("?>", i + 2);
      if (end == npos) return false;
      for (std::size_t j = i + 2; j < end; ++j) {
        // The closing quote must come before the "?>" found above. In <?a "?>" ?> the first "?>"
        // sits inside the quotes, so the search lands beyond it and the scan gives up. A missing
        // quote gives npos, which is also past the end.
        if (s[j] == '"' && (j = s.find('"', j + 1)) >= end) return false;
      }
      end += 2;
    } else if (startsAt(s, i, "<!--")) {
      end = s.find("-->", i + 4);
      if (end == npos) return false;
      end += 3;
    } else if (prolog && startsAt(s, i, "<!DOCTYPE")) {
      for (std::size_t j = i + 9; j < s.size() && end == npos; ++j) {
        // A '[' would open an internal subset, which could declare entities this scanner does not
        // know.
        if (s[j] == '[' || s[j] == '<') return false;
        if (s[j] == '"' || s[j] == '\'') {
          j = s.find(s[j], j + 1);
          if (j == npos) return false;
        } else if (s[j] == '>') {
          end = j + 1;
        }
      }
      if (end == npos) return false;
    } else {
      // Nothing left to step over: `i` now stands on the next tag, on text or at the end of the
      // input, and the caller has to check which.
      return true;
    }
    i = end;
  }
}

bool appendEntity(std::string& out, std::string_view name) {
  if (name == "lt") return out += '<', true;
  if (name == "gt") return out += '>', true;
  if (name == "amp") return out += '&', true;
  if (name == "quot") return out += '"', true;
  if (name == "apos") return out += '\'', true;
  if (name.size() < 2 || name[0] != '#') return false;
  const bool hex = name[1] == 'x';
  const std::string digits(name.substr(hex ? 2 : 1));
  // Eight digits at most keep the number within 32 bits even in hexadecimal, so strtoul cannot
  // overflow and the range test below sees the true value. The digit check also shuts out the
  // signs and spaces strtoul would accept.
  if (digits.empty() || digits.size() > 8 ||
      digits.find_first_not_of(hex ? "0123456789abcdefABCDEF" : "0123456789") != npos)
    return false;
  const unsigned long c = std::strtoul(digits.c_str(), nullptr, hex ? 16 : 10);
  // Zero, surrogates and numbers past the last Unicode code point are not characters that could be
  // encoded as UTF-8.
  if (c == 0 || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
  appendUtf8(out, static_cast<char32_t>(c));
  return true;
}

// The text of a key from just after its opening tag, as the reader decodes it; `i` ends after "</key>".
std::optional<std::string> readKeyText(std::string_view s, std::size_t& i) {
  std::string out;
  while (true) {
    const std::size_t p = s.find_first_of("<&", i);
    if (p == npos) return std::nullopt;
    // White space is kept as it stands, because it is part of the key and a trimmed key would not
    // match the one asked for.
    out.append(s.substr(i, p - i));
    if (s[p] == '&') {
      const std::size_t semicolon = s.find(';', p);
      if (semicolon == npos || !appendEntity(out, s.substr(p + 1, semicolon - p - 1))) return std::nullopt;
      i = semicolon + 1;
    } else if (startsAt(s, p, "<![CDATA[")) {
      const std::size_t end = s.find("]]>", p + 9);
      if (end == npos) return std::nullopt;
      // Inside CDATA nothing is decoded: "&amp;" there stays five characters.
      out.append(s.substr(p + 9, end - p - 9));
      i = end + 3;
    } else {
      const auto tag = readTag(s, p);
      if (!tag || !tag->closing || tag->name != "key") return std::nullopt;
      i = tag->end;
      // The parser turns line ends into line feeds; such a key is left to the whole rewrite.
      if (out.find('\r') != std::string::npos) return std::nullopt;
      return out;
    }
  }
}

// The end of the element that starts at s[i], or npos.
std::size_t elementEnd(std::string_view s, std::size_t i) {
  const auto first = readTag(s, i);
  if (!first || first->closing) return npos;
  if (first->selfClosing) return first->end;
  // The names of the elements still open, innermost last. Keeping them in a vector rather than
  // recursing means deep nesting cannot exhaust the stack.
  std::vector<std::string_view> open{first->name};
  std::size_t j = first->end;
  while (true) {
    j = s.find('<', j);
    if (j == npos) return npos;
    std::string_view close;
    if (startsAt(s, j, "<!--")) {
      close = "-->";
    } else if (startsAt(s, j, "<![CDATA[")) {
      close = "]]>";
    } else if (startsAt(s, j, "<?")) {
      close = "?>";
    } else if (startsAt(s, j, "<!")) {
      return npos;
    }
    if (!close.empty()) {
      // Comments, CDATA and instructions are passed over as a block, so a tag written inside one
      // does not touch the stack of open names.
      const std::size_t end = s.find(close, j + 2);
      if (end == npos) return npos;
      j = end + close.size();
      continue;
    }
    const auto tag = readTag(s, j);
    if (!tag) return npos;
    if (tag->closing) {
      // A closing tag must match the innermost open element; for <array><dict></array> the end is
      // not guessed and the caller gets npos.
      if (open.back() != tag->name) return npos;
      open.pop_back();
      if (open.empty()) return tag->end;
    } else if (!tag->selfClosing) {
      open.push_back(tag->name);
    }
    j = tag->end;
  }
}

std::string escapedText(std::string_view text) {
  std::string out;
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      // A raw carriage return would be read back as a line feed, which would change the key.
      case '\r':
        out += "&#13;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// The scan of a store

std::optional<PlistXmlSplice> PlistXmlSplice::scan(std::string_view s) {
  PlistXmlSplice splice;
  // The byte order mark is only stepped over. Offsets still count from the start of the text, so
  // the mark survives in what apply writes.
  std::size_t i = startsAt(s, 0, "\xEF\xBB\xBF") ? 3 : 0;
  if (!skipMisc(s, i, true)) return std::nullopt;
  auto tag = readTag(s, i);
  if (!tag || tag->closing) return std::nullopt;
  const bool inPlist = tag->name == "plist" && !tag->selfClosing;
  if (inPlist) {
    i = tag->end;
    if (!skipMisc(s, i, false)) return std::nullopt;
    tag = readTag(s, i);
  }
  if (!tag || tag->closing || tag->name != "dict") return std::nullopt;

  std::vector<std::size_t> keyStarts;
  if (tag->selfClosing) {
    splice.selfClosing_ = true;
    // For <dict/> the two offsets enclose the tag itself, unlike the open form, where openEnd_
    // lies just after <dict>. apply relies on this to replace the whole tag with an open pair.
    splice.openEnd_ = i;
    splice.closeStart_ = tag->end;
    i = tag->end;
  } else {
    splice.openEnd_ = i = tag->end;
    while (true) {
      Entry entry;
      // Taken before the white space and comments that precede the key, so that removing the entry
      // also removes its line break and indentation.
      entry.start = i;
      if (!skipMisc(s, i, false)) return std::nullopt;
      const auto key = readTag(s, i);
      if (!key) return std::nullopt;
      if (key->closing) {
        if (key->name != "dict") return std::nullopt;
        splice.closeStart_ = i;
        i = key->end;
        break;
      }
      if (key->name != "key") return std::nullopt;
      keyStarts.push_back(i);
      i = key->end;
      if (!key->selfClosing) {
        auto text = readKeyText(s, i);
        if (!text) return std::nullopt;
        entry.key = std::move(*text);
      }
      if (!skipMisc(s, i, false)) return std::nullopt;
      const auto value = readTag(s, i);
      // A key directly after a key means a value is missing, and pairing further would go out of
      // step.
      if (!value || value->closing || value->name == "key") return std::nullopt;
      entry.valueStart = i;
      entry.valueEnd = i = elementEnd(s, i);
      if (i == npos) return std::nullopt;
      splice.entries_.push_back(std::move(entry));
    }
  }
  if (inPlist) {
    if (!skipMisc(s, i, false)) return std::nullopt;
    tag = readTag(s, i);
    if (!tag || !tag->closing || tag->name != "plist") return std::nullopt;
    i = tag->end;
  }
  // The whole input must be accounted for; anything after the root that is not white space, a
  // comment or an instruction voids the scan.
  if (!skipMisc(s, i, false) || i != s.size()) return std::nullopt;

  splice.text_ = std::string(s);
  splice.indent_ = "\t";
  if (splice.entries_.empty()) {
    splice.indented_ = looksIndented(s);
  } else {
    const std::string_view before =
        s.substr(splice.entries_.front().start, keyStarts.front() - splice.entries_.front().start);
    const std::size_t lineEnd = before.rfind('\n');
    splice.indented_ = lineEnd != npos;
    // What stands between the last line break and the first key is taken as the indentation if it
    // is blank: "\n    <key>" gives four spaces. With a comment on that line the tab set above
    // stays.
    const std::string_view lead = splice.indented_ ? before.substr(lineEnd + 1) : std::string_view{};
    if (!lead.empty() && lead.find_first_not_of(" \t") == npos) splice.indent_ = std::string(lead);
  }
  return splice;
}

// ---------------------------------------------------------------------------------------------------------
// Applying changes

std::optional<std::string> PlistXmlSplice::apply(const std::vector<Change>& changes) const {
  struct Edit {
    std::size_t from, to;
    std::string text;
  };
  // The offsets in the edits refer to the text as scanned. They are gathered first and applied in
  // one pass, so no edit shifts the place of another.
  std::vector<Edit> edits;
  std::string added;
  const std::string separator = indented_ ? "\n" + indent_ : std::string();
  for (const auto& change : changes) {
    const Entry* found = nullptr;
    for (const auto& entry : entries_) {
      if (entry.key != change.key) continue;
      if (found) return std::nullopt;  // which one the reader keeps is not for the scan to guess
      found = &entry;
    }
    if (found && change.valueXml) {
      // Only the value's span is replaced; the key and the white space and comments around it keep
      // their bytes.
      edits.push_back({found->valueStart, found->valueEnd, *change.valueXml});
    } else if (found) {
      edits.push_back({found->start, found->valueEnd, {}});
    } else if (change.valueXml) {
      added += separator + "<key>" + escapedText(change.key) + "</key>" + separator + *change.valueXml;
    }
  }
  if (!added.empty()) {
    if (selfClosing_) {
      edits.push_back({openEnd_, closeStart_, "<dict>" + added + (indented_ ? "\n" : "") + "</dict>"});
    } else {
      // New entries go right after the last value, before the white space that leads to </dict>,
      // so the closing tag keeps its own line. This holds even if the last entry is being removed,
      // as the insertion begins where that removal ends.
      const std::size_t at = entries_.empty() ? openEnd_ : entries_.back().valueEnd;
      edits.push_back({at, at, added});
    }
  }
  std::sort(edits.begin(), edits.end(),
            [](const Edit& a, const Edit& b) { return a.from != b.from ? a.from < b.from : a.to < b.to; });
  std::string out;
  out.reserve(text_.size() + added.size());
  std::size_t at = 0;
  for (const auto& edit : edits) {
    // Overlapping edits are refused. Two changes to one existing key give the same span twice, say
    // 120 to 150: after the first, `at` is 150 and the second starts before it.
    if (edit.from < at) return std::nullopt;
    out.append(text_, at, edit.from - at).append(edit.text);
    at = edit.to;
  }
  out.append(text_, at, npos);
  return out;
}

// ---------------------------------------------------------------------------------------------------------
// Laying libplist's XML out

// What libplist writes holds no '<' or '>' inside text (it escapes them), so the tags can be told from text
// by those characters alone; white space inside a string or a key is content.
std::string PlistXmlSplice::layout(std::string_view xml, const std::string* indent) {
  std::string out;
  out.reserve(xml.size());
  bool inText = false;  // just after an opening <string> or <key>
  std::size_t i = 0;
  while (i < xml.size()) {
    if (xml[i] == '<') {
      const std::size_t end = xml.find('>', i);
      if (end == npos) return std::string(xml);
      const std::string_view tag = xml.substr(i, end - i + 1);
      out.append(tag);
      // Any other tag, including the closing one, ends the text state, so only the run directly
      // after these two openings is protected.
      inText = tag == "<string>" || tag == "<key>";
      i = end + 1;
      continue;
    }
    const std::size_t next = xml.find('<', i);
    const std::string_view run = xml.substr(i, next == npos ? xml.size() - i : next - i);
    const bool blank = run.find_first_not_of(" \t\r\n") == npos;
    // Other text, such as the content of a number or data element, is copied unchanged too, so
    // line breaks within it get no extra indentation.
    if (inText || !blank) {
      out.append(run);
    } else if (indent) {
      for (const char c : run) {
        out += c;
        // The indentation is added to what libplist wrote: with a tab, "\n\t<key>" becomes
        // "\n\t\t<key>". After the last tag nothing is added, as no tag follows to be indented.
        if (c == '\n' && next != npos) out += *indent;
      }
    }
    i += run.size();
  }
  return out;
}

bool PlistXmlSplice::looksIndented(std::string_view xml) {
  // Starting at the root element keeps line breaks between the prolog's lines from counting as
  // indentation.
  const std::size_t root = xml.find("<plist");
  std::size_t i = xml.find('>', root == npos ? 0 : root);
  while (i != npos && i < xml.size()) {
    const std::size_t next = xml.find('<', i);
    if (next == npos) return false;
    const std::string_view run = xml.substr(i + 1, next - i - 1);
    // A single blank run with a line break after a tag decides it; text that merely contains a
    // line break does not.
    if (run.find('\n') != npos && run.find_first_not_of(" \t\r\n") == npos) return true;
    i = xml.find('>', next);
  }
  return false;
}

}  // namespace ljp
