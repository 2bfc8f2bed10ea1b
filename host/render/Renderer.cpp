/*
 * Composes one frame of the main screen with cairo and hands it out as a surface, a platform image
 * or a PNG file. The path runs from renderScreenSurface, which sizes and allocates the pixels,
 * into drawScreen, which paints the desktop picture or the home screen first and then the windows
 * in the toolkit's order. The installed home screen and the picture wait are process-wide and
 * unlocked here, so they are set before the drawing that should use them.
 */
#include "render/Renderer.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "platform/toolkit/Screen.h"
#include "platform/toolkit/Window.h"
#include "render/BackdropCache.h"
#include "render/DesktopPicture.h"
#include "render/HomePainter.h"
#include "render/ImageSurfaceCache.h"
#include "render/RasterCache.h"
#include "render/RenderWorker.h"
#include "render/ViewPainter.h"

namespace host {
namespace {

// Held weakly: once its owner lets go of the home screen, lock() gives null and the painter is
// handed a null pointer rather than a dangling one.
std::weak_ptr<const HomeScreen>& installedHome() {
  static std::weak_ptr<const HomeScreen> home;
  return home;
}

HomePainter& homePainter() {
  static HomePainter painter;
  return painter;
}

// Why a PNG file cannot be opened for writing, in the words a user looks for.
std::string openFailure(const std::string& file, int error) {
  namespace fs = std::filesystem;
  // Empty for a bare name such as "a.png", which is why the missing folder is then given as ".".
  const fs::path parent = fs::path(file).parent_path();
  switch (error) {
    case EISDIR:
      return "cannot write " + file + ": is a folder";
    case ENOENT:
      return "cannot write " + file + ": no such folder " + (parent.empty() ? "." : parent.string());
    case ENOTDIR:
      return "cannot write " + file + ": " + parent.string() + " is not a folder";
    default:
      return "cannot write " + file + ": " + std::strerror(error);
  }
}

// A short write is reported as an error, which makes cairo stop encoding.
cairo_status_t writeToFile(void* closure, const unsigned char* data, unsigned int length) {
  return std::fwrite(data, 1, length, static_cast<FILE*>(closure)) == length ? CAIRO_STATUS_SUCCESS
                                                                             : CAIRO_STATUS_WRITE_ERROR;
}

}  // namespace

void setHomeScreen(std::shared_ptr<const HomeScreen> home) {
  installedHome() = home;
}

// The size is in points and cairo_scale does the conversion: at a scale of 2, point (10, 20) lands
// on pixel (20, 40). The target's own size is not compared with the screen's; cairo clips what
// falls outside.
bool drawScreen(cairo_surface_t* target, double scale) {
  auto screen = ljp::Screen::mainScreen();
  // Written as !(scale > 0) so that NaN is refused too.
  if (!screen || !(scale > 0) || !std::isfinite(scale) || !target ||
      cairo_surface_get_type(target) != CAIRO_SURFACE_TYPE_IMAGE ||
      cairo_image_surface_get_format(target) != CAIRO_FORMAT_ARGB32)
    return false;
  const ljp::Size size = screen->bounds().size;
  cairo_t* cr = cairo_create(target);
  cairo_scale(cr, scale, scale);
  const auto home = installedHome().lock();
  const std::uint64_t beneath = desktopInstalled()
                                    ? paintDesktop(cr, target, size.width, size.height, scale)
                                    : homePainter().paint(cr, home.get(), size.width, size.height, scale);
  {
    // The block ends the painter's life while the context it was given still exists.
    ViewPainter painter(cr, target, beneath);
    for (const auto& window : ljp::Window::allWindows())
      if (window) painter.drawView(*window);
  }
  cairo_destroy(cr);
  // Cairo requires a flush before the pixels are read directly, as callers may do on return.
  cairo_surface_flush(target);
  RenderWorker::shared().rest();
  RasterCache::shared().dropUnused();
  ImageSurfaceCache::shared().dropUnused();
  return true;
}

SurfacePtr renderScreenSurface(double scale) {
  auto screen = ljp::Screen::mainScreen();
  if (!screen || !(scale > 0) || !std::isfinite(scale)) return nullptr;
  const ljp::Size size = screen->bounds().size;
  // Rounded up so that a partly covered last pixel is kept: 375 points at 1.5 make 562.5, hence
  // 563 pixels.
  const double pw = std::ceil(size.width * scale), ph = std::ceil(size.height * scale);
  // Checked while still doubles, since converting a value too large for int is undefined; cairo's
  // image surfaces go no further than 32767 a side.
  if (!(pw >= 1 && ph >= 1 && pw <= 32767 && ph <= 32767)) return nullptr;
  SurfacePtr surface = newSurface(int(pw), int(ph));
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return nullptr;
  if (!drawScreen(surface.get(), scale)) return nullptr;
  return surface;
}

std::shared_ptr<const ljp::Image> renderScreen(double scale) {
  SurfacePtr surface = renderScreenSurface(scale);
  if (!surface) return nullptr;
  return imageFromSurface(surface.get(), scale);
}

namespace {

// Allocated once and never freed, so it stays usable while other statics are destroyed at exit.
std::function<bool()>& pictureWait() {
  static auto* wait = new std::function<bool()>;
  return *wait;
}

}  // namespace

void setPictureWait(std::function<bool()> wait) {
  pictureWait() = std::move(wait);
}

bool renderPng(const std::string& file, std::string* error) {
  return renderPngAtScale(file, kRenderScale, error);
}

bool renderPngAtScale(const std::string& file, double scale, std::string* error) {
  auto fail = [&](std::string message) {
    if (error) *error = std::move(message);
    return false;
  };
  if (!(scale >= kMinRenderScale && scale <= kMaxRenderScale))
    return fail("cannot render " + file + ": the scale must be from 0.5 to 4");
  SurfacePtr surface = renderScreenSurface(scale);
  // A picture does not depend on how fast its icons decode: it shows each one that came within its budget.
  if (surface && pictureWait() && pictureWait()()) surface = renderScreenSurface(scale);
  if (!surface)
    return fail(
        "cannot render " + file + ": " +
        (ljp::Screen::mainScreen() ? "the screen is too large to draw" : "the device has no main screen"));
  // Opened only once the picture is drawn, because "wb" empties an existing file and a failed
  // drawing must leave it alone.
  FILE* out = std::fopen(file.c_str(), "wb");
  if (!out) return fail(openFailure(file, errno));
  const cairo_status_t status = cairo_surface_write_to_png_stream(surface.get(), writeToFile, out);
  // Taken before fclose, which may set errno itself.
  const int writeError = std::ferror(out) ? errno : 0;
  // Closing writes out what stdio still buffers, so a full disk may show only here; success needs
  // all three checks.
  const bool closed = std::fclose(out) == 0;
  if (status == CAIRO_STATUS_SUCCESS && writeError == 0 && closed) return true;
  // Half a picture is worse than none.
  std::remove(file.c_str());
  // The system's reason goes first, as cairo's status would only say that writing failed.
  if (writeError != 0) return fail("cannot write " + file + ": " + std::strerror(writeError));
  return fail("cannot write " + file + ": " +
              (status != CAIRO_STATUS_SUCCESS ? cairo_status_to_string(status) : std::strerror(errno)));
}

void installSnapshotProvider(double scale) {
  ljp::Screen::setSnapshotProvider([scale]() -> std::shared_ptr<const ljp::Image> {
    if (auto image = renderScreen(scale)) return image;
    // Without a main screen there is nothing to draw: an empty image, as the platform gives itself.
    return std::make_shared<const ljp::Image>(0, 0, std::vector<std::uint8_t>{});
  });
}

// The installed home screen and picture wait stay in place; only stored pictures go.
void dropPictureCaches() {
  RasterCache::shared().clear();
  ImageSurfaceCache::shared().clear();
  BackdropCache::shared().clear();
}

}  // namespace host
