#include "PrefsMatch.h"

#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>

#include "platform/base/Utf.h"

namespace prefs {

namespace {

constexpr std::size_t kSuggestions = 3;

std::string utf8(const std::u16string& text) {
  return ljp::utf8FromUtf16(text);
}

icu::UnicodeString unicode(const std::u16string& text) {
  return icu::UnicodeString(text.data(), static_cast<int32_t>(text.size()));
}

// Compares at primary strength: "file manager" is "File Manager", "eclair" is "Éclair". The POSIX locale's
// own rules order every capital before every small letter, which would tell them apart again, so a user
// without a language gets the common rules.
std::unique_ptr<icu::Collator> primaryCollator() {
  UErrorCode status = U_ZERO_ERROR;
  icu::Locale locale = icu::Locale::getDefault();
  if (std::strcmp(locale.getName(), "en_US_POSIX") == 0 || locale.isBogus()) locale = icu::Locale::getRoot();
  std::unique_ptr<icu::Collator> collator(icu::Collator::createInstance(locale, status));
  if (U_FAILURE(status) || !collator) {
    status = U_ZERO_ERROR;
    collator.reset(icu::Collator::createInstance(icu::Locale::getRoot(), status));
  }
  if (collator) collator->setStrength(icu::Collator::PRIMARY);
  return U_SUCCESS(status) ? std::move(collator) : nullptr;
}

// Case folded, decomposed and without combining marks: the text the distances are measured on.
std::u16string folded(const std::u16string& text) {
  icu::UnicodeString s = unicode(text);
  s.foldCase();
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
  if (U_SUCCESS(status)) {
    icu::UnicodeString decomposed = nfd->normalize(s, status);
    if (U_SUCCESS(status)) s = decomposed;
  }
  std::u16string out;
  for (int32_t i = 0; i < s.length();) {
    const UChar32 c = s.char32At(i);
    const int32_t next = s.moveIndex32(i, 1);
    if (u_charType(c) != U_NON_SPACING_MARK) out.append(s.getBuffer() + i, s.getBuffer() + next);
    i = next;
  }
  return out;
}

std::size_t editDistance(const std::u16string& a, const std::u16string& b) {
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

// How far `candidate` is from what was typed: a name that begins with the typed text comes first, then one
// that holds it, the shortest first; then the fewest edits, when they change less than half of it.
struct Closeness {
  int holds{0};  // 2: begins with the typed text, 1: holds it elsewhere
  std::size_t distance{0};
  bool operator<(const Closeness& other) const {
    if (holds != other.holds) return holds > other.holds;
    return distance < other.distance;
  }
};

std::optional<Closeness> closeness(const std::u16string& typed, const std::u16string& candidate) {
  if (typed.empty() || candidate.empty()) return std::nullopt;
  const std::size_t at = candidate.find(typed);
  if (at != std::u16string::npos) return Closeness{at == 0 ? 2 : 1, candidate.size() - typed.size()};
  const std::size_t distance = editDistance(typed, candidate);
  if (distance * 2 >= std::max<std::size_t>(typed.size(), 2)) return std::nullopt;
  return Closeness{0, distance};
}

// Built by appending: GCC 12 warns falsely of overlapping copies in a literal plus a string.
std::string quoted(const std::u16string& text) {
  std::string out("'");
  return out.append(utf8(text)).append("'");
}

std::string described(const ljp::CatalogueEntry& entry) {
  if (entry.displayName.empty()) return quoted(entry.identifier);
  return quoted(entry.displayName).append(" (").append(utf8(entry.identifier)).append(")");
}

std::string suggestions(const std::vector<ljp::CatalogueEntry>& entries, const std::u16string& wanted) {
  const std::u16string typed = folded(wanted);
  std::vector<std::pair<Closeness, const ljp::CatalogueEntry*>> close;
  for (const auto& entry : entries) {
    std::optional<Closeness> best;
    for (const auto* text : {&entry.displayName, &entry.identifier}) {
      const auto c = closeness(typed, folded(*text));
      if (c && (!best || *c < *best)) best = c;
    }
    if (best) close.emplace_back(*best, &entry);
  }
  std::stable_sort(close.begin(), close.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  if (close.empty()) return "";
  std::string out = "; closest: ";
  for (std::size_t i = 0; i < close.size() && i < kSuggestions; ++i) {
    if (i > 0) out += ", ";
    out += described(*close[i].second);
  }
  return out;
}

}  // namespace

std::variant<ljp::CatalogueEntry, std::string> matchApplication(
    const std::vector<ljp::CatalogueEntry>& entries, const std::u16string& wanted,
    const std::string& catalogueName) {
  for (const auto& entry : entries) {
    if (entry.identifier == wanted) return entry;
  }
  const auto collator = primaryCollator();
  std::vector<const ljp::CatalogueEntry*> named;
  const icu::UnicodeString wantedText = unicode(wanted);
  for (const auto& entry : entries) {
    UErrorCode status = U_ZERO_ERROR;
    const bool same = collator
                          ? collator->compare(unicode(entry.displayName), wantedText, status) == UCOL_EQUAL
                          : entry.displayName == wanted;
    if (same && U_SUCCESS(status)) named.push_back(&entry);
  }
  if (named.size() == 1) return *named.front();
  if (named.empty()) {
    std::string message("no application in the ");
    return message.append(catalogueName)
        .append(" catalogue is named or identified ")
        .append(quoted(wanted))
        .append(entries.empty() ? std::string("; it lists no applications") : suggestions(entries, wanted));
  }
  std::string message = quoted(wanted).append(" names more than one application:");
  for (const auto* entry : named) message.append(" ").append(utf8(entry->identifier));
  return message + "; give its identifier";
}

}  // namespace prefs
