/*
 * Checks the conversions between UTF-8 and UTF-16 from a table of pairs, and the appending of
 * single code points from a second table. Each row of the first table says which directions it
 * runs in, and the parameterized test compares the converted text with the other column.
 * Well-formed text must survive both ways, while ill-formed input must turn into U+FFFD.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/base/Utf.h"

namespace {

// Rows with ill-formed input run one way only, since a replacement character cannot be turned back
// into the bytes or surrogate it stands for.
enum class Way { Both, Decode, Encode };

struct UtfCase {
  const char* name;
  Way way;
  std::string utf8;
  std::u16string utf16;
};

class UtfConversionTest : public ::testing::TestWithParam<UtfCase> {};

TEST_P(UtfConversionTest, MendsEachIllFormedSubpartWithOneReplacement) {
  const auto& c = GetParam();
  if (c.way != Way::Encode) {
    EXPECT_EQ(ljp::utf16FromUtf8(c.utf8), c.utf16);
  }
  if (c.way != Way::Decode) {
    EXPECT_EQ(ljp::utf8FromUtf16(c.utf16), c.utf8);
  }
}

const std::u16string kLoneHigh(1, char16_t(0xD83D));
const std::u16string kLoneLow(1, char16_t(0xDE00));

// One U+FFFD stands for the longest start of a valid sequence: E4 B8 could still have become a
// character, so it gives one. In E0 80 80 the second byte can't follow E0, so each byte gives its
// own, three in all. Literals such as "\xFF" "b" are split because the hex escape would otherwise
// swallow the b. The embedded NUL needs an explicit length of 3, or the string would end at it.
INSTANTIATE_TEST_SUITE_P(
    Table, UtfConversionTest,
    ::testing::Values(
        UtfCase{"Empty", Way::Both, "", u""},
        UtfCase{"EveryLength", Way::Both, "a\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80",
                u"a\u00E9\u4E2D\U0001F600"},
        UtfCase{"EmbeddedNul", Way::Both, std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
        UtfCase{"LastCodePoint", Way::Both, "\xF4\x8F\xBF\xBF", u"\U0010FFFF"},
        UtfCase{"StrayByte", Way::Decode,
                "a\xFF"
                "b",
                u"a\uFFFDb"},
        UtfCase{"LoneContinuation", Way::Decode,
                "\x80"
                "a",
                u"\uFFFDa"},
        UtfCase{"Truncated", Way::Decode, "\xE4\xB8", u"\uFFFD"},
        UtfCase{"TruncatedThenAscii", Way::Decode,
                "\xE4\xB8"
                "a",
                u"\uFFFDa"},
        UtfCase{"TruncatedAtTheEndOfFour", Way::Decode, "x\xF0\x9F\x98", u"x\uFFFD"},
        UtfCase{"OverlongTwo", Way::Decode, "\xC0\x80", u"\uFFFD\uFFFD"},
        UtfCase{"OverlongThree", Way::Decode, "\xE0\x80\x80", u"\uFFFD\uFFFD\uFFFD"},
        UtfCase{"EncodedSurrogate", Way::Decode, "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
        UtfCase{"AboveTheLastCodePoint", Way::Decode, "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
        UtfCase{"FiveByteForm", Way::Decode, "\xF8\x88\x80\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD"},
        UtfCase{"LoneHighSurrogate", Way::Encode,
                "a\xEF\xBF\xBD"
                "b",
                u"a" + kLoneHigh + u"b"},
        UtfCase{"LoneLowSurrogate", Way::Encode, "\xEF\xBF\xBD", kLoneLow},
        UtfCase{"HighSurrogateAtTheEnd", Way::Encode, "x\xEF\xBF\xBD", u"x" + kLoneHigh},
        UtfCase{"SurrogatesInTheWrongOrder", Way::Encode, "\xEF\xBF\xBD\xEF\xBF\xBD", kLoneLow + kLoneHigh}),
    [](const auto& info) { return std::string(info.param.name); });

// One scalar value at each length of its UTF-8 form, the edges of each length included.
TEST(AppendUtf8Test, EachLengthOfSequence) {
  const struct {
    char32_t c;
    std::string utf8;
  } cases[] = {{U'A', "A"},
               {U'\u007F', "\x7F"},
               {U'\u0080', "\xC2\x80"},
               {U'\u00E9', "\xC3\xA9"},
               {U'\u07FF', "\xDF\xBF"},
               {U'\u0800', "\xE0\xA0\x80"},
               {U'\u20AC', "\xE2\x82\xAC"},
               {U'\uFFFF', "\xEF\xBF\xBF"},
               {U'\U00010000', "\xF0\x90\x80\x80"},
               {U'\U0001F600', "\xF0\x9F\x98\x80"},
               {U'\U0010FFFF', "\xF4\x8F\xBF\xBF"}};
  for (const auto& c : cases) {
    // The x already in the string shows that appendUtf8 adds to the end and keeps what was there.
    // For U+0080 the result is x, C2, 80: the top bits give C0 + 2 and the low six bits give 80 +
    // 0.
    std::string out = "x";
    ljp::appendUtf8(out, c.c);
    EXPECT_EQ(out, "x" + c.utf8) << static_cast<unsigned>(c.c);
  }
}

}  // namespace
