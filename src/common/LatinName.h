// The Latin spelling of a name in another script (微信 "wei xin", Почта "Pocta", カメラ "kamera"), so that
// typing in Latin letters finds it. Never shown.
#pragma once

#include <string>
#include <string_view>

namespace lj {

// The name through ICU's "Any-Latin; Latin-ASCII" transliteration; empty for a name that is ASCII already,
// whose Latin spelling is itself. One transliterator, made on first use and kept.
std::u16string latinName(std::u16string_view name);

}  // namespace lj
