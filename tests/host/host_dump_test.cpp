// The dump's conversion of descriptions to JSON: member order, and numbers that read back exactly.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>

#include "base/Dump.h"
#include "platform/toolkit/Window.h"

namespace {

using Json = host::Dump::Json;

// Parsing straight to float avoids rounding twice, first to double and then to float, which could
// hide or cause a difference in the last bit.
float readBackAsFloat(const std::string& text) {
  return std::strtof(text.c_str(), nullptr);
}

TEST(DumpTest, FloatsPrintTheirShortestDigitsAndReadBackTheSame) {
  // The list covers repeating fractions, both ends of the float range and a negative. 16777217 is
  // 2^24 + 1, which a float cannot hold, so the value tested is 16777216.
  const float values[] = {21.076923f,
                          548.0f / 26.0f,
                          262.9231f,
                          0.1f,
                          1.0f / 3.0f,
                          1e-7f,
                          16777217.0f,
                          std::numeric_limits<float>::max(),
                          std::numeric_limits<float>::denorm_min(),
                          -0.5f};
  for (float f : values) {
    std::string text = host::Dump::line(host::Dump::toJson(ljp::Description(f)));
    // Exact equality is meant: the printed digits have to identify this very float.
    EXPECT_EQ(readBackAsFloat(text), f) << text;
    // Widened to a double, 0.1f would print as 0.10000000149011612, which is 19 characters.
    EXPECT_LE(text.size(), 16u) << text;  // not the double's seventeen digits
  }
  EXPECT_EQ(host::Dump::line(host::Dump::toJson(ljp::Description(21.076923f))), "21.076923");
  EXPECT_EQ(host::Dump::line(host::Dump::toJson(ljp::Description(0.1f))), "0.1");
}

TEST(DumpTest, DoublesIntegersAndTheRestKeepTheirValues) {
  const double third = 1.0 / 3.0;
  EXPECT_EQ(std::stod(host::Dump::line(host::Dump::toJson(ljp::Description(third)))), third);
  // A whole double keeps its ".0", so that a reader can still tell it from an integer.
  EXPECT_EQ(host::Dump::line(host::Dump::toJson(ljp::Description(60001000.0))), "60001000.0");
  // The smallest value has no positive counterpart in its type, so printing it by negating first
  // would overflow.
  EXPECT_EQ(host::Dump::line(host::Dump::toJson(ljp::Description(std::numeric_limits<long long>::min()))),
            "-9223372036854775808");
  EXPECT_EQ(host::Dump::line(host::Dump::toJson(ljp::Description(nullptr))), "null");
  // JSON has no NaN, so it becomes null and looks the same as a missing value.
  EXPECT_EQ(host::Dump::line(host::Dump::toJson(ljp::Description(std::nan("")))), "null");
  EXPECT_EQ(host::Dump::line(host::Dump::toJson(ljp::Description("\xC3\x89"
                                                                 "coute"))),
            "\"\xC3\x89"
            "coute\"");
  // Text that is not UTF-8 is mended, not refused.
  EXPECT_EQ(host::Dump::line(host::Dump::toJson(ljp::Description("a\xFF"))), "\"a\xEF\xBF\xBD\"");
}

TEST(DumpTest, ObjectsKeepTheirMemberOrder) {
  ljp::Description d = ljp::Description::object();
  // Sorted keys would begin with alpha, so the order given here shows up any sorting, in the
  // nested object as well.
  d.set("zeta", 1).set("alpha", true).set("mid", ljp::Description::Array{1.5f, "x", nullptr});
  d.set("nested", ljp::Description::object().set("b", 2).set("a", 3));
  EXPECT_EQ(host::Dump::line(host::Dump::toJson(d)),
            R"({"zeta":1,"alpha":true,"mid":[1.5,"x",null],"nested":{"b":2,"a":3}})");
}

TEST(DumpTest, ViewsCarryTheirSubviewsBackToFront) {
  auto root = ljp::View::create(ljp::makeRect(0, 0, 100, 100));
  auto back = ljp::View::create(ljp::makeRect(1, 2, 3, 4));
  auto front = ljp::View::create(ljp::makeRect(5, 6, 7, 8));
  back->setName("back");
  front->setName("front");
  root->addSubview(back);
  root->addSubview(front);
  back->addSubview(ljp::View::create());
  Json json = host::Dump::view(*root);
  ASSERT_EQ(json["subviews"].size(), 2u);
  // Views are listed in the order they were added, and a later one lies in front.
  EXPECT_EQ(json["subviews"][0]["name"], "back");
  EXPECT_EQ(json["subviews"][1]["name"], "front");
  // The order is x, y, width, height.
  EXPECT_EQ(json["subviews"][0]["frame"], (Json{1.0, 2.0, 3.0, 4.0}));
  EXPECT_EQ(json["subviews"][0]["subviews"].size(), 1u);
  // A view without subviews still has the member, as an empty array, so readers can loop over it
  // without a check.
  EXPECT_EQ(json["subviews"][1]["subviews"], Json::array());
}

}  // namespace
