// No icon can hold the host: pictures are decoded by the icon service within a budget of time and memory, a
// picture shows the placeholder until its icon comes and for good when it cannot, and an icon that failed is
// not tried again until its file changes. Driven through the host's script as a user would, with pictures
// that once held it for minutes.
#include <SDL.h>
#include <cairo.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <iostream>

#include "Files.h"
#include "HostProcess.h"
#include "HostSession.h"
#include "HostileIcons.h"
#include "PngFile.h"
#include "TempDir.h"
#include "WindowEvents.h"
#include "apps/CatalogueIcons.h"
#include "icons/IconDecoder.h"
#include "icons/IconProtocol.h"
#include "platform/toolkit/ImageView.h"
#include "platform/toolkit/Screen.h"
#include "platform/toolkit/Window.h"
#include "window/Interactive.h"

namespace {

namespace fs = std::filesystem;
using lj::test::Json;
using Clock = std::chrono::steady_clock;

// An icon's budget as a script sees it: the wall-clock time the service gives it (its processor time, a
// quarter of a second, is less: on a busy machine a hostile icon may use the whole of this).
constexpr auto kBudget = host::kIconWallBudget;
// The placeholder's colour, as the host draws it (a grey tile).
constexpr std::array<int, 3> kPlaceholder{184, 189, 199};

std::string entry(const std::string& name, const std::string& icon) {
  return "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=true\nIcon=" + icon + "\n";
}

long long millisecondsSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

class IconBudgetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.ok());
    ::setenv("XDG_DATA_HOME", dir.file("data").c_str(), 1);
    ::setenv("XDG_DATA_DIRS", dir.file("none").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", dir.file("cache").c_str(), 1);
    lj::test::writePng(hicolor() / "64x64/apps/good.png", 64, 64, 1, 0, 0);
    lj::test::writeFileMakingFolders(dir.file("data/applications/good.desktop"), entry("Good", "good"));
  }

  fs::path hicolor() const { return fs::path(dir.file("data/icons/hicolor")); }

  // The centre of the home screen's icon of `app`, in pixels of a picture at scale 1.
  static std::pair<int, int> centreOf(const Json& dump, const std::string& app) {
    for (const auto& icon : dump["home"]["icons"])
      if (icon["app"] == app) {
        const auto& f = icon["frame"];
        return {int(f[0].get<double>() + f[2].get<double>() / 2),
                int(f[1].get<double>() + f[3].get<double>() / 2)};
      }
    ADD_FAILURE() << app << " is not on the home screen";
    return {-1, -1};
  }

  // How long the host takes to answer `line`, sent through its pipe with a dump after it.
  static long long answerTime(lj::test::HostSession& host, const std::string& line) {
    const auto start = Clock::now();
    host.send(line);
    EXPECT_FALSE(host.dump().is_discarded()) << line;
    return millisecondsSince(start);
  }

  lj::test::TempDir dir;
};

struct Hostile {
  const char* what;
  const char* file;  // under the theme
  std::string (*bytes)();
};

TEST_F(IconBudgetTest, AHostileIconCostsAtMostItsBudgetShowsThePlaceholderAndIsNotTriedAgain) {
  const Hostile cases[] = {
      {"an SVG of 70,000 blurred circles", "scalable/apps/bad.svg", [] { return lj::test::slowSvg(); }},
      {"a PNG whose data inflates to 3.5 GiB", "48x48/apps/bad.png", [] { return lj::test::inflatingPng(); }},
  };
  // What a first picture costs beyond a later one without a hostile icon: the service's start and the good
  // icon's decode. A hostile icon may add its budget and no more than 100 ms to that.
  long long firstPictureCost = 0;
  {
    lj::test::HostSession control({"--catalogue", "xdg", "--prefs", dir.file("prefs.plist")});
    ASSERT_FALSE(control.dump().is_discarded());
    firstPictureCost = answerTime(control, "render " + dir.file("control.png") + " 1") -
                       answerTime(control, "render " + dir.file("control.png") + " 1");
  }
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string bytes = c.bytes();
    ASSERT_LE(bytes.size(), host::CatalogueIcons::kMaxFileBytes) << "within the bound on icon files";
    fs::remove_all(hicolor() / "scalable");
    fs::remove_all(hicolor() / "48x48");
    lj::test::writeFileMakingFolders(hicolor() / c.file, bytes);
    lj::test::writeFileMakingFolders(dir.file("data/applications/bad.desktop"), entry("Bad", "bad"));

    lj::test::HostSession host({"--catalogue", "xdg", "--prefs", dir.file("prefs.plist")});
    const Json dump = host.dump();
    ASSERT_FALSE(dump.is_discarded());
    const long long first = answerTime(host, "render " + dir.file("first.png") + " 1");
    // The same picture again, every icon settled: what a render line costs by itself.
    const long long settled = answerTime(host, "render " + dir.file("settled.png") + " 1");
    // Alone on a machine the line answers within the budget and 100 ms more; shared with builds, the service
    // is scheduled late, so the check allows twice the budget: what it guards against took minutes.
    std::cout << c.what << ": the first picture took " << first - settled << " ms more than a later one, "
              << firstPictureCost << " ms more without the hostile icon\n";
    EXPECT_LE(first - settled, 2 * kBudget.count() + firstPictureCost);

    const auto [bx, by] = centreOf(dump, "bad");
    const auto [gx, gy] = centreOf(dump, "good");
    const auto bad = lj::test::pngPixel(dir.file("first.png"), bx, by);
    const auto good = lj::test::pngPixel(dir.file("first.png"), gx, gy);
    EXPECT_EQ((std::array<int, 3>{bad[0], bad[1], bad[2]}), kPlaceholder);
    EXPECT_EQ((std::array<int, 3>{good[0], good[1], good[2]}), (std::array<int, 3>{255, 0, 0}))
        << "the icons that decode are drawn in the same picture";

    // The overlay's lists ask for the same file at their own size: it is not decoded again.
    host.send("activate");
    const long long again = answerTime(host, "render " + dir.file("overlay.png") + " 1");
    EXPECT_LT(again, kBudget.count() + settled) << "tried again at the next activation";
    EXPECT_EQ(host.finish(), 0);
  }
}

TEST(IconWindowTest, TheFirstFrameDoesNotWaitForAnIcon) {
  if (!windowtest::useHeadlessVideo()) GTEST_SKIP() << "SDL has no video driver that runs without a display";
  lj::test::TempDir dir;
  lj::test::writeFile(dir.file("slow.svg"), lj::test::slowSvg());
  ljp::Screen::configureMainScreen(ljp::Size{120, 90});
  auto window = ljp::Window::create(ljp::makeRect(0, 0, 120, 90));
  window->setHidden(false);
  host::CatalogueIcons icons;
  window->addSubview(ljp::ImageView::create(icons.square(dir.file("slow.svg"), 59)));

  host::InteractiveOptions options;
  options.windowScale = 1;
  options.maxFrames = 1;
  bool drawnWhilePending = false;
  std::array<int, 3> centre{};
  options.frameObserver = [&](cairo_surface_t* frame) {
    drawnWhilePending = host::IconDecoder::shared().pending();
    cairo_surface_flush(frame);
    const auto* row = reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(frame) +
                                                             29 * cairo_image_surface_get_stride(frame));
    centre = {int((row[29] >> 16) & 0xff), int((row[29] >> 8) & 0xff), int(row[29] & 0xff)};
  };
  EXPECT_EQ(host::runInteractive(options), 0);
  EXPECT_TRUE(drawnWhilePending) << "the frame waited for the icon";
  EXPECT_EQ(centre, kPlaceholder);
}

TEST(IconDecoderTest, AFailedFileIsRememberedByItsStampAndTriedAgainOnceItChanges) {
  lj::test::TempDir dir;
  const std::string file = dir.file("slow.svg");
  lj::test::writeFile(file, lj::test::slowSvg());
  host::IconDecoder decoder(LJ_ICON_PROGRAM);
  auto job = [&] {
    auto made = std::make_shared<host::IconDecoder::Job>();
    made->path = file;
    made->type = "svg";
    made->width = made->height = 96;
    return made;
  };

  auto first = job();
  auto start = Clock::now();
  decoder.submit(first);
  EXPECT_TRUE(decoder.pending());
  decoder.settle();
  EXPECT_LE(millisecondsSince(start), (kBudget + std::chrono::milliseconds(100)).count());
  EXPECT_EQ(first->state, host::IconDecoder::Job::State::Failed);
  EXPECT_EQ(decoder.failedFilesForTesting(), 1u);
  const std::size_t services = decoder.servicesStartedForTesting();

  auto second = job();
  decoder.submit(second);
  EXPECT_FALSE(decoder.pending());
  EXPECT_EQ(second->state, host::IconDecoder::Job::State::Failed);
  EXPECT_EQ(decoder.servicesStartedForTesting(), services) << "not sent to the service again";

  // Mended: the file changes, and it is decoded.
  lj::test::writeFile(file,
                      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"4\" height=\"4\">"
                      "<rect width=\"4\" height=\"4\" fill=\"#00ff00\"/></svg>");
  auto third = job();
  decoder.submit(third);
  decoder.settle();
  ASSERT_EQ(third->state, host::IconDecoder::Job::State::Done);
  ASSERT_EQ(third->pixels.size(), 96u * 96u * 4u);
  EXPECT_EQ(third->pixels[(48 * 96 + 48) * 4 + 1], 255);
}

TEST(IconDecoderTest, ThePictureOfTheLargestSizeFitsTheMemoryAllowanceAndIconsShareOneService) {
  lj::test::TempDir dir;
  // A picture of the largest size an icon may have, drawn at a size a list asks for, three times.
  lj::test::writePng(dir.file("big.png"), 1024, 1024, 0, 0, 1);
  host::IconDecoder decoder(LJ_ICON_PROGRAM);
  for (int i = 0; i < 3; ++i) {
    auto job = std::make_shared<host::IconDecoder::Job>();
    job->path = dir.file("big.png");
    job->type = "png";
    job->width = job->height = 256;
    decoder.submit(job);
    decoder.settle();
    EXPECT_EQ(job->state, host::IconDecoder::Job::State::Done) << i;
  }
  EXPECT_EQ(decoder.servicesStartedForTesting(), 1u) << "one service for many icons";
}

}  // namespace
