#include "common/LatinName.h"

#include <unicode/translit.h>

#include <algorithm>
#include <memory>
#include <mutex>

namespace lj {

std::u16string latinName(std::u16string_view name) {
  if (std::all_of(name.begin(), name.end(), [](char16_t c) { return c < 0x80; })) return {};
  // A transliterator is slow to make (its rules are compiled) and not safe to share between threads.
  static std::mutex mutex;
  static const std::unique_ptr<icu::Transliterator> transliterator = [] {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Transliterator> made(
        icu::Transliterator::createInstance("Any-Latin; Latin-ASCII", UTRANS_FORWARD, status));
    return U_SUCCESS(status) ? std::move(made) : nullptr;
  }();
  if (!transliterator) return {};
  icu::UnicodeString text(name.data(), static_cast<int32_t>(name.size()));
  {
    std::lock_guard lock(mutex);
    transliterator->transliterate(text);
  }
  return std::u16string(text.getBuffer(), static_cast<std::size_t>(text.length()));
}

}  // namespace lj
