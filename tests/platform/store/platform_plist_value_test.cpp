// The platform's integer and boolean readings of stored values, and value equality.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/store/PropertyList.h"

namespace {

using ljp::PlistPtr;
using ljp::PlistValue;

// Reals and strings out of range stop at these bounds. Integers do not: they keep their low 32
// bits, so 2^31 gives kMin rather than kMax.
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();

// The 64 bits are stored in a signed field, and the flag says they are to be read as unsigned. The
// largest unsigned value is thus held as -1 with the flag set, which the equality test relies on.
PlistPtr unsignedInteger(std::uint64_t v) {
  return std::make_shared<PlistValue>(
      PlistValue::Storage{ljp::PlistInteger{static_cast<std::int64_t>(v), true}});
}
// This value and the date and uid below carry contents other than zero, so a reading of 0 or false
// comes from their kind and not from an empty payload.
PlistPtr data() {
  return std::make_shared<PlistValue>(PlistValue::Storage{ljp::PlistData{1, 2}});
}
PlistPtr date() {
  return std::make_shared<PlistValue>(PlistValue::Storage{ljp::PlistDate{12.5}});
}
PlistPtr uid() {
  return std::make_shared<PlistValue>(PlistValue::Storage{ljp::PlistUid{7}});
}

struct IntCase {
  const char* what;
  PlistPtr value;
  std::int32_t expected;
};

TEST(PlistValueTest, IntValueFollowsThePlatformsReading) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Three rules meet in this table. Integers are cut to 32 bits, so 2^32 + 7 gives 7. Reals lose
  // their fraction and are held to the int32 range; NaN needs its own answer, since C++ leaves
  // converting it, or a real out of range, undefined. Strings skip leading white space, take at
  // most one sign and then ASCII digits up to the first other character, so "12abc" gives 12,
  // while "0x10" stops at x and gives 0.
  const IntCase cases[] = {
      {"zero", PlistValue::integer(0), 0},
      {"negative", PlistValue::integer(-5), -5},
      {"low 32 bits of 2^32 + 7", PlistValue::integer((std::int64_t{1} << 32) + 7), 7},
      {"2^31 wraps", PlistValue::integer(std::int64_t{1} << 31), kMin},
      {"0xFFFFFFFF wraps", PlistValue::integer(0xFFFFFFFFll), -1},
      {"INT64_MIN keeps zero low bits", PlistValue::integer(std::numeric_limits<std::int64_t>::min()), 0},
      {"unsigned max", unsignedInteger(std::numeric_limits<std::uint64_t>::max()), -1},
      {"real truncates", PlistValue::real(3.9), 3},
      {"negative real truncates toward zero", PlistValue::real(-3.9), -3},
      {"real saturates high", PlistValue::real(1e10), kMax},
      {"real saturates low", PlistValue::real(-1e10), kMin},
      {"infinity saturates", PlistValue::real(std::numeric_limits<double>::infinity()), kMax},
      {"NaN", PlistValue::real(nan), 0},
      {"true", PlistValue::boolean(true), 1},
      {"false", PlistValue::boolean(false), 0},
      {"digits then letters", PlistValue::string(u"12abc"), 12},
      {"hex is not read", PlistValue::string(u"0x10"), 0},
      {"leading white space", PlistValue::string(u" \t\n 8"), 8},
      {"no-break space", PlistValue::string(u"\u00A012"), 12},
      {"minus sign", PlistValue::string(u"  -42"), -42},
      {"plus sign", PlistValue::string(u"+7"), 7},
      {"two signs", PlistValue::string(u"--1"), 0},
      {"decimal point stops", PlistValue::string(u"3.9"), 3},
      {"int32 max", PlistValue::string(u"2147483647"), kMax},
      {"one past saturates", PlistValue::string(u"2147483648"), kMax},
      {"int32 min", PlistValue::string(u"-2147483648"), kMin},
      {"overflow saturates high", PlistValue::string(u"99999999999999999999999"), kMax},
      {"overflow saturates low", PlistValue::string(u"-99999999999999999999999"), kMin},
      {"empty string", PlistValue::string(u""), 0},
      {"words", PlistValue::string(u"YES"), 0},
      {"full-width digits are not decimal digits here", PlistValue::string(u"\uFF11\uFF12"), 0},
      {"array", PlistValue::array({PlistValue::integer(5)}), 0},
      {"dictionary", PlistValue::dictionary({}), 0},
      {"data", data(), 0},
      {"date", date(), 0},
      {"uid", uid(), 0},
  };
  // The row's name is printed on failure, as the numbers alone would not tell which input went
  // wrong.
  for (const auto& c : cases) EXPECT_EQ(c.value->intValue(), c.expected) << c.what;
}

struct BoolCase {
  const char* what;
  PlistPtr value;
  bool expected;
};

TEST(PlistValueTest, BoolValueFollowsThePlatformsReading) {
  // For a string, white space, one sign and leading zeros are passed over, and the next character
  // decides: Y, y, T, t or a digit from 1 to 9 means true. "+000009" reaches 9 and is true; "0.5"
  // reaches the point and is false, though the real 0.5 is true. This is not intValue compared
  // with zero: "YES" and 2^32 both give 0 there and true here, because an integer is tested with
  // all its 64 bits.
  const BoolCase cases[] = {
      {"YES", PlistValue::string(u"YES"), true},
      {"true", PlistValue::string(u"true"), true},
      {"lower y", PlistValue::string(u"yup"), true},
      {"T after white space", PlistValue::string(u"  T"), true},
      {"+000009", PlistValue::string(u"+000009"), true},
      {"-01", PlistValue::string(u"-01"), true},
      {"1", PlistValue::string(u"1"), true},
      {"leading zeros then 5", PlistValue::string(u"005x"), true},
      {"NO", PlistValue::string(u"NO"), false},
      {"0", PlistValue::string(u"0"), false},
      {"0.5", PlistValue::string(u"0.5"), false},
      {"--1", PlistValue::string(u"--1"), false},
      {"false", PlistValue::string(u"false"), false},
      {"empty", PlistValue::string(u""), false},
      {"only white space", PlistValue::string(u" \n"), false},
      {"sign alone", PlistValue::string(u"+"), false},
      {"integer 0", PlistValue::integer(0), false},
      {"integer -3", PlistValue::integer(-3), true},
      {"integer 2^32 is not zero", PlistValue::integer(std::int64_t{1} << 32), true},
      {"real 0", PlistValue::real(0.0), false},
      {"real 0.5", PlistValue::real(0.5), true},
      {"boolean true", PlistValue::boolean(true), true},
      {"boolean false", PlistValue::boolean(false), false},
      {"array", PlistValue::array({PlistValue::boolean(true)}), false},
      {"dictionary", PlistValue::dictionary({}), false},
      {"data", data(), false},
      {"date", date(), false},
      {"uid", uid(), false},
  };
  for (const auto& c : cases) EXPECT_EQ(c.value->boolValue(), c.expected) << c.what;
}

TEST(PlistValueTest, EqualityIsDeepAndIgnoresDictionaryOrder) {
  ljp::PlistDictionary a, b;
  a.set(u"x", PlistValue::array({PlistValue::integer(1), PlistValue::string(u"s")}));
  // By the usual rule NaN is unequal to itself. Stored values must differ from that, or a
  // dictionary holding a NaN would never equal its own copy.
  a.set(u"y", PlistValue::real(std::nan("")));
  b.set(u"y", PlistValue::real(std::nan("")));
  b.set(u"x", PlistValue::array({PlistValue::integer(1), PlistValue::string(u"s")}));
  EXPECT_EQ(*PlistValue::dictionary(a), *PlistValue::dictionary(b));

  // One letter inside the nested array changes, from s to t, so a comparison that stopped at the
  // keys or the array's length would miss it.
  b.set(u"x", PlistValue::array({PlistValue::integer(1), PlistValue::string(u"t")}));
  EXPECT_NE(*PlistValue::dictionary(a), *PlistValue::dictionary(b));
  // The kind counts as well as the number: 1, 1.0 and true all give 1 through intValue, yet they
  // are different values.
  EXPECT_NE(*PlistValue::integer(1), *PlistValue::real(1.0));
  EXPECT_NE(*PlistValue::integer(1), *PlistValue::boolean(true));
  // Both sides hold the same 64 bits, all ones. Only the unsigned flag tells them apart, so
  // equality has to look at it.
  EXPECT_NE(*PlistValue::integer(-1), *unsignedInteger(std::numeric_limits<std::uint64_t>::max()));
  EXPECT_NE(*PlistValue::array({}), *PlistValue::array({PlistValue::array({})}));
}

TEST(PlistValueTest, DictionaryKeepsOrderAndReplacesInPlace) {
  ljp::PlistDictionary d;
  d.set(u"b", PlistValue::integer(1));
  d.set(u"a", PlistValue::integer(2));
  d.set(u"c", PlistValue::integer(3));
  // Setting a key that exists changes its value where it stands. The order stays b, a, c and the
  // size 3; appending instead would move a to the end.
  d.set(u"a", PlistValue::integer(20));
  ASSERT_EQ(d.size(), 3u);
  EXPECT_EQ(d.entries()[0].first, u"b");
  EXPECT_EQ(d.entries()[1].first, u"a");
  EXPECT_EQ(d.entries()[1].second->intValue(), 20);
  // The result tells whether an entry was there to remove, so the second call for the same key is
  // false.
  EXPECT_TRUE(d.remove(u"b"));
  EXPECT_FALSE(d.remove(u"b"));
  EXPECT_FALSE(d.contains(u"b"));
  // Removal closes the gap and keeps the order of the rest, so a moves from index 1 to index 0.
  EXPECT_EQ(d.entries()[0].first, u"a");
  // Entries a and c are left at this point. Setting a to null erases it, which leaves c alone and
  // a size of 1.
  d.set(u"a", nullptr);  // an absent value is no entry
  EXPECT_FALSE(d.contains(u"a"));
  EXPECT_EQ(d.size(), 1u);
}

}  // namespace
