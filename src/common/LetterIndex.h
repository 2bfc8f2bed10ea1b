// Filing by the user's alphabet: the letters of ICU's alphabetic index for a locale (with the Latin letters
// added where the locale writes in another script), the letter each name belongs under, and the order of
// letters and of names within a letter as the locale's collation has them. Built once per locale and kept.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace lj {

class LetterIndex {
 public:
  // The letter of names that fall before, between or after the index's alphabets.
  static constexpr std::u16string_view kOtherLetter = u"#";

  // The index of a locale ("ja", "zh-Hant", "sv_SE"), made on first use and kept for the process; null when
  // ICU has no such locale or cannot build its index.
  static std::shared_ptr<const LetterIndex> forLocale(std::string_view name);
  // ICU's name of the locale a setting names (BCP 47 "zh-Hant" or ICU's "zh_Hant"), or nothing when it is
  // none of ICU's available locales.
  static std::optional<std::string> availableLocale(std::string_view name);
  // The user's locale: LC_ALL, else LC_COLLATE, else LANG, without its encoding and modifier; English for an
  // unset locale, C and POSIX.
  static std::string userLocale();

  ~LetterIndex();
  LetterIndex(const LetterIndex&) = delete;
  LetterIndex& operator=(const LetterIndex&) = delete;

  // ICU's name of the index's locale.
  const std::string& locale() const { return locale_; }
  // The label of the name's bucket, or kOtherLetter for the underflow, inflow and overflow buckets.
  std::u16string letterFor(std::u16string_view name) const;
  // Keys whose order (by code unit) is the locale's: of names, by its collator, and of letters, the index's
  // order with kOtherLetter first and any other letter after the label of the bucket it falls in.
  // Buckets are few (under a hundred), so a bucket's number fits one code unit.
  std::u16string nameKey(std::u16string_view name) const;
  std::u16string letterKey(std::u16string_view letter) const;

 private:
  struct Parts;
  LetterIndex(std::string locale, std::unique_ptr<Parts> parts,
              std::unordered_map<std::u16string, int> labelBuckets);
  static std::shared_ptr<const LetterIndex> build(const std::string& locale);
  // The index of the text's bucket, the underflow, inflow and overflow buckets included.
  int bucketOf(std::u16string_view text) const;

  std::string locale_;
  std::unique_ptr<Parts> parts_;
  // Each label's bucket, for the common case of ordering the index's own letters.
  std::unordered_map<std::u16string, int> labelBuckets_;
};

}  // namespace lj
