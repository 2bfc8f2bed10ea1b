// The icon cache reads a picture's header again only when the file's stamp changed, and refuses what is not a
// picture file: a folder with a picture's name, a missing file.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "Files.h"
#include "PngFile.h"
#include "TempDir.h"
#include "apps/CatalogueIcons.h"
#include "base/CatalogueFs.h"

namespace {

class IconStampTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.ok());
    host::CatalogueFs::setHookForTesting([this](const char* kind, const std::string&) {
      if (std::string(kind) == "read") ++reads_;
    });
  }
  void TearDown() override { host::CatalogueFs::setHookForTesting(nullptr); }

  lj::test::TempDir dir_;
  int reads_ = 0;
  host::CatalogueIcons icons_;
};

TEST_F(IconStampTest, APictureRewrittenInPlaceIsReadAgainAndAnUnchangedOneIsNot) {
  const std::string file = dir_.file("icon.png");
  lj::test::writePng(file, 8, 4, 1, 0, 0);
  auto wide = icons_.checked(file, 59);
  ASSERT_NE(wide, nullptr);
  EXPECT_EQ(wide->pixelWidth(), 8);
  const int readsOnce = reads_;

  EXPECT_EQ(icons_.checked(file, 59), wide);
  EXPECT_EQ(reads_, readsOnce);

  lj::test::writePng(file, 4, 8, 0, 1, 0);
  auto tall = icons_.checked(file, 59);
  ASSERT_NE(tall, nullptr);
  EXPECT_EQ(tall->pixelWidth(), 4);
  EXPECT_EQ(tall->pixelHeight(), 8);
  EXPECT_GT(reads_, readsOnce);
}

TEST_F(IconStampTest, WhatIsNotAPictureFileGivesNoIcon) {
  std::filesystem::create_directories(dir_.file("folder.png"));
  lj::test::writeFile(dir_.file("text.png"), "not a picture");
  for (const char* name : {"folder.png", "text.png", "missing.png"})
    EXPECT_EQ(icons_.checked(dir_.file(name), 59), nullptr) << name;
}

}  // namespace
