// The typed-prefix match: a name begins with what was typed when it does at the collation's primary strength,
// case and accents aside.
#include <gtest/gtest.h>

#include <string>

#include "common/LJApp.h"
#include "common/LatinName.h"
#include "common/TypedPrefix.h"
#include "platform/base/Utf.h"

namespace {

struct Case {
  const char16_t* name;
  const char16_t* typed;
  bool begins;
};

TEST(TypedPrefixTest, CaseAndAccentsAsideTheNameBeginsWithWhatWasTyped) {
  const Case cases[] = {
      {u"Apple", u"a", true},
      {u"Apple", u"APPL", true},
      {u"Apple", u"Apple", true},
      {u"Apple", u"apples", false},
      {u"Apple", u"pple", false},
      {u"Banana", u"a", false},
      {u"Éclair", u"ec", true},
      {u"eclair", u"ÉC", true},
      {u"e\u0301clair", u"ecl", true},  // the accent as a combining mark
      {u"Zürich", u"zur", true},
      {u"Straße", u"STRASS", true},
      {u"Strasse", u"straß", true},
      {u"Æble", u"ae", true},
      {u"Дом", u"ДО", true},
      {u"Дом", u"да", false},
      {u"Google Chrome", u"google c", true},
      {u"GoogleChrome", u"google c", false},  // a space is not ignored
      {u"2048", u"20", true},
      {u"x\U0001F600y", u"x\U0001F600", true},
      {u"x\U0001F600y", u"x\U0001F680", false},
      {u"anything", u"", true},
      {u"", u"a", false},
  };
  for (const auto& c : cases) {
    const LJApp app(c.name, u"com.example.id", nullptr);
    EXPECT_EQ(lj::nameBeginsWithTyped(app, c.typed), c.begins)
        << ljp::utf8FromUtf16(c.name) << " / " << ljp::utf8FromUtf16(c.typed);
  }
}

TEST(TypedPrefixTest, TheIdentifierPlaysNoPart) {
  const LJApp app(u"Mail", u"com.example.calendar", nullptr);
  EXPECT_FALSE(lj::nameBeginsWithTyped(app, u"com"));
  EXPECT_FALSE(lj::nameBeginsWithTyped(app, u"cal"));
}

TEST(TypedPrefixTest, ANameInAnotherScriptAnswersToItsLatinSpelling) {
  const Case cases[] = {
      {u"微信", u"wei", true},    {u"微信", u"WEI X", true}, {u"Почта", u"poc", true},
      {u"カメラ", u"kame", true}, {u"微信", u"xin", false},  {u"Почта", u"По", true},
      {u"Почта", u"pos", false},
  };
  for (const auto& c : cases) {
    LJApp app(c.name, u"com.example.id", nullptr);
    app.setLatinName(lj::latinName(c.name));
    EXPECT_EQ(lj::nameBeginsWithTyped(app, c.typed), c.begins)
        << ljp::utf8FromUtf16(c.name) << " / " << ljp::utf8FromUtf16(c.typed);
  }
  // Without a spelling worked out (the strip filing by first character), only the name itself answers.
  const LJApp plain(u"微信", u"com.example.id", nullptr);
  EXPECT_FALSE(lj::nameBeginsWithTyped(plain, u"wei"));
}

}  // namespace
