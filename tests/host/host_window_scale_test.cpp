// The --scale option: the pixels per point of the pictures the host renders, and a value it refuses.
#include <gtest/gtest.h>

#include <cairo.h>

#include "HostProcess.h"
#include "TempDir.h"

namespace {

using lj::test::TempDir;

// Runs the host on short scripts and judges the option from outside, by the width of the PNG it
// renders or by its exit status and error text.
class ScaleOptionTest : public ::testing::Test {
 protected:
  TempDir dir;
};

TEST_F(ScaleOptionTest, RenderedPicturesFollowTheScale) {
  struct Case {
    std::vector<std::string> args;
    int width;
  };
  // Each width is 375 points times the scale, so 750 without the option means a default of 2, and
  // 3 gives 1125.
  for (const Case& c : {Case{{}, 750}, Case{{"--scale", "1"}, 375}, Case{{"--scale=3"}, 1125}}) {
    const std::string file = dir.file("screen" + std::to_string(c.width) + ".png");
    auto out = lj::test::runScript("render " + file + "\n", c.args, dir.file("device"));
    ASSERT_EQ(out.exitStatus, 0) << out.errors;
    // Cairo returns an error surface, not null, for an unreadable file, so the width check fails
    // without a crash.
    cairo_surface_t* picture = cairo_image_surface_create_from_png(file.c_str());
    EXPECT_EQ(cairo_image_surface_get_width(picture), c.width);
    cairo_surface_destroy(picture);
  }
}

TEST_F(ScaleOptionTest, RefusesAScaleOutsideOneToFour) {
  // Comparisons with nan are false, so testing only for below 1 or above 4 would let it through.
  for (const char* bad : {"0.5", "5", "two", "nan", ""}) {
    auto out = lj::test::runScript("", {"--scale", bad}, dir.file("device"));
    EXPECT_EQ(out.exitStatus, 2) << bad;
    EXPECT_NE(out.errors.find("--scale"), std::string::npos) << out.errors;
  }
}

}  // namespace
