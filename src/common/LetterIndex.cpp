#include "common/LetterIndex.h"

#include <unicode/alphaindex.h>
#include <unicode/coll.h>
#include <unicode/locid.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <set>

namespace lj {

struct LetterIndex::Parts {
  std::unique_ptr<icu::AlphabeticIndex::ImmutableIndex> index;
  std::unique_ptr<icu::Collator> collator;
};

namespace {

constexpr std::size_t kLongestLocaleName = 64;

// A read-only alias of the text, which ICU reads without copying it.
icu::UnicodeString alias(std::u16string_view text) {
  return icu::UnicodeString(false, text.data(), static_cast<int32_t>(text.size()));
}

const std::set<std::string>& availableLocales() {
  static const std::set<std::string> names = [] {
    std::set<std::string> out;
    int32_t count = 0;
    const icu::Locale* locales = icu::Locale::getAvailableLocales(count);
    for (int32_t i = 0; i < count; ++i) out.insert(locales[i].getName());
    return out;
  }();
  return names;
}

}  // namespace

std::optional<std::string> LetterIndex::availableLocale(std::string_view name) {
  if (name.empty() || name.size() > kLongestLocaleName) return std::nullopt;
  std::string tag(name);
  for (char& c : tag) {
    if (c == '_') c = '-';
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
    if (!plain) return std::nullopt;
  }
  UErrorCode status = U_ZERO_ERROR;
  const icu::Locale locale = icu::Locale::forLanguageTag(tag, status);
  if (U_FAILURE(status) || locale.isBogus()) return std::nullopt;
  const std::string canonical = locale.getName();
  if (availableLocales().contains(canonical)) return canonical;
  // "zh_CN" is ICU's "zh_Hans_CN": the name with the script it is most likely written in.
  icu::Locale likely(locale);
  likely.addLikelySubtags(status);
  if (U_SUCCESS(status) && availableLocales().contains(likely.getName()))
    return std::string(likely.getName());
  return std::nullopt;
}

std::string LetterIndex::userLocale() {
  std::string value;
  for (const char* variable : {"LC_ALL", "LC_COLLATE", "LANG"}) {
    const char* set = std::getenv(variable);
    if (set && *set) {
      value = set;
      break;
    }
  }
  // "ja_JP.UTF-8@modifier": the encoding and the modifier say nothing of the alphabet.
  value = value.substr(0, value.find_first_of(".@"));
  if (value.empty() || value == "C" || value == "POSIX") return "en";
  return value;
}

std::shared_ptr<const LetterIndex> LetterIndex::forLocale(std::string_view name) {
  const auto locale = availableLocale(name);
  if (!locale) return nullptr;
  static std::mutex mutex;
  static std::map<std::string, std::shared_ptr<const LetterIndex>> built;
  std::lock_guard lock(mutex);
  auto& index = built[*locale];
  if (!index) index = build(*locale);
  return index;
}

std::shared_ptr<const LetterIndex> LetterIndex::build(const std::string& name) {
  const icu::Locale locale(name.c_str());
  UErrorCode status = U_ZERO_ERROR;
  icu::AlphabeticIndex index(locale, status);
  // Latin-named applications keep their letters where the locale writes in another script.
  icu::Locale likely(locale);
  likely.addLikelySubtags(status);
  if (U_SUCCESS(status) && std::strcmp(likely.getScript(), "Latn") != 0)
    index.addLabels(icu::Locale::getEnglish(), status);
  auto parts = std::make_unique<Parts>();
  parts->index.reset(index.buildImmutableIndex(status));
  parts->collator.reset(icu::Collator::createInstance(locale, status));
  if (U_FAILURE(status) || !parts->index || !parts->collator) return nullptr;

  std::unordered_map<std::u16string, int> labels;
  for (int32_t i = 0; i < parts->index->getBucketCount(); ++i) {
    const auto* bucket = parts->index->getBucket(i);
    if (!bucket || bucket->getLabelType() != U_ALPHAINDEX_NORMAL) continue;
    const icu::UnicodeString& label = bucket->getLabel();
    labels.emplace(std::u16string(label.getBuffer(), static_cast<std::size_t>(label.length())), i);
  }
  return std::shared_ptr<const LetterIndex>(new LetterIndex(name, std::move(parts), std::move(labels)));
}

LetterIndex::LetterIndex(std::string locale, std::unique_ptr<Parts> parts,
                         std::unordered_map<std::u16string, int> labelBuckets)
    : locale_(std::move(locale)), parts_(std::move(parts)), labelBuckets_(std::move(labelBuckets)) {}

LetterIndex::~LetterIndex() = default;

int LetterIndex::bucketOf(std::u16string_view text) const {
  UErrorCode status = U_ZERO_ERROR;
  const int32_t found = parts_->index->getBucketIndex(alias(text), status);
  return U_SUCCESS(status) ? found : 0;
}

std::u16string LetterIndex::letterFor(std::u16string_view name) const {
  const auto* bucket = parts_->index->getBucket(bucketOf(name));
  if (!bucket || bucket->getLabelType() != U_ALPHAINDEX_NORMAL) return std::u16string(kOtherLetter);
  const icu::UnicodeString& label = bucket->getLabel();
  return std::u16string(label.getBuffer(), static_cast<std::size_t>(label.length()));
}

std::u16string LetterIndex::nameKey(std::u16string_view name) const {
  uint8_t stack[256];
  std::unique_ptr<uint8_t[]> heap;
  uint8_t* bytes = stack;
  const icu::UnicodeString text = alias(name);
  int32_t length = parts_->collator->getSortKey(text, bytes, sizeof stack);
  if (length > static_cast<int32_t>(sizeof stack)) {
    heap = std::make_unique<uint8_t[]>(static_cast<std::size_t>(length));
    bytes = heap.get();
    length = parts_->collator->getSortKey(text, bytes, length);
  }
  // Two bytes to a code unit, high byte first; the closing zero byte goes. A sort key has no other zero
  // byte, so the zero that pads an odd length orders a key before every longer key it begins.
  const std::size_t size = length > 0 ? static_cast<std::size_t>(length - 1) : 0;
  std::u16string key((size + 1) / 2, u'\0');
  for (std::size_t i = 0; i < size; ++i) {
    key[i / 2] |= static_cast<char16_t>(i % 2 == 0 ? bytes[i] << 8 : bytes[i]);
  }
  return key;
}

std::u16string LetterIndex::letterKey(std::u16string_view letter) const {
  if (letter == kOtherLetter) return std::u16string(1, u'\0');
  const auto label = labelBuckets_.find(std::u16string(letter));
  const bool isLabel = label != labelBuckets_.end();
  // A letter of the user's choosing that is no label goes after the label of its bucket; before the first
  // label, or after the last, when it falls outside the alphabets.
  const int bucket = isLabel ? label->second : bucketOf(letter);
  std::u16string key{static_cast<char16_t>(bucket + 1), isLabel ? u'\0' : u'\1'};
  if (!isLabel) key += nameKey(letter);
  return key;
}

}  // namespace lj
