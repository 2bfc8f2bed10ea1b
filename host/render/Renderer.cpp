#include "render/Renderer.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "platform/toolkit/Screen.h"
#include "platform/toolkit/Window.h"
#include "render/BackdropCache.h"
#include "render/HomePainter.h"
#include "render/ImageSurfaceCache.h"
#include "render/RasterCache.h"
#include "render/ViewPainter.h"

namespace host {
namespace {

std::weak_ptr<const HomeScreen>& installedHome() {
  static std::weak_ptr<const HomeScreen> home;
  return home;
}

// The resident host's picture of the display, and whether one stands in for the home screen at all.
struct DesktopPicture {
  bool installed{false};
  SurfacePtr picture;
  std::uint64_t serial{0};
};

DesktopPicture& desktopPicture() {
  static DesktopPicture desktop;
  return desktop;
}

// The number that stands for the display's picture painted at `scale`: the home painter counts from 1
// upwards, these have the top bit set, so the two never meet.
std::uint64_t desktopNumber(const DesktopPicture& desktop, double scale) {
  // Scales from 0.5 to 4 are eighths from 4 to 32.
  const auto eighths = static_cast<std::uint64_t>(std::lround(scale * 8)) & 63;
  return (std::uint64_t{1} << 63) | (desktop.serial << 6) | eighths;
}

// Paints the display's picture over the whole screen and gives the number that stands for those pixels at
// that scale.
std::uint64_t paintDesktop(cairo_t* cr, const DesktopPicture& desktop, double width, double height,
                           double scale) {
  cairo_save(cr);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  const int pw = desktop.picture ? cairo_image_surface_get_width(desktop.picture.get()) : 0;
  const int ph = desktop.picture ? cairo_image_surface_get_height(desktop.picture.get()) : 0;
  if (pw > 0 && ph > 0) {
    cairo_scale(cr, width / pw, height / ph);
    cairo_set_source_surface(cr, desktop.picture.get(), 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
  } else {
    cairo_set_source_rgb(cr, 0, 0, 0);
  }
  cairo_paint(cr);
  cairo_restore(cr);
  return desktopNumber(desktop, scale);
}

HomePainter& homePainter() {
  static HomePainter painter;
  return painter;
}

// Why a PNG file cannot be opened for writing, in the words a user looks for.
std::string openFailure(const std::string& file, int error) {
  namespace fs = std::filesystem;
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

cairo_status_t writeToFile(void* closure, const unsigned char* data, unsigned int length) {
  return std::fwrite(data, 1, length, static_cast<FILE*>(closure)) == length ? CAIRO_STATUS_SUCCESS
                                                                             : CAIRO_STATUS_WRITE_ERROR;
}

}  // namespace

void setHomeScreen(std::shared_ptr<const HomeScreen> home) {
  installedHome() = home;
}

void setDesktopPicture(SurfacePtr picture) {
  static std::uint64_t lastSerial = 0;
  // A backdrop still being made from the last picture is done before that picture goes.
  BackdropCache::shared().settle();
  auto& desktop = desktopPicture();
  desktop.installed = true;
  desktop.picture = std::move(picture);
  desktop.serial = ++lastSerial;
}

void prepareScreenBackdrop(int width, int height) {
  auto screen = ljp::Screen::mainScreen();
  const auto& desktop = desktopPicture();
  cairo_surface_t* picture = desktop.picture.get();
  if (!screen || !picture || cairo_surface_get_type(picture) != CAIRO_SURFACE_TYPE_IMAGE ||
      cairo_image_surface_get_width(picture) != width || cairo_image_surface_get_height(picture) != height)
    return;
  // The scale drawScreen is given for a frame of that size.
  const double scale = width / screen->bounds().size.width;
  ViewPainter::prepareScreenBackdrop(picture, desktopNumber(desktop, scale), scale);
}

bool drawScreen(cairo_surface_t* target, double scale) {
  auto screen = ljp::Screen::mainScreen();
  if (!screen || !(scale > 0) || !std::isfinite(scale) || !target ||
      cairo_surface_get_type(target) != CAIRO_SURFACE_TYPE_IMAGE ||
      cairo_image_surface_get_format(target) != CAIRO_FORMAT_ARGB32)
    return false;
  const ljp::Size size = screen->bounds().size;
  cairo_t* cr = cairo_create(target);
  cairo_scale(cr, scale, scale);
  const auto home = installedHome().lock();
  const auto& desktop = desktopPicture();
  const std::uint64_t beneath = desktop.installed
                                    ? paintDesktop(cr, desktop, size.width, size.height, scale)
                                    : homePainter().paint(cr, home.get(), size.width, size.height, scale);
  {
    ViewPainter painter(cr, target, beneath);
    for (const auto& window : ljp::Window::allWindows())
      if (window) painter.drawView(*window);
  }
  cairo_destroy(cr);
  cairo_surface_flush(target);
  RasterCache::shared().dropUnused();
  ImageSurfaceCache::shared().dropUnused();
  return true;
}

SurfacePtr renderScreenSurface(double scale) {
  auto screen = ljp::Screen::mainScreen();
  if (!screen || !(scale > 0) || !std::isfinite(scale)) return nullptr;
  const ljp::Size size = screen->bounds().size;
  const double pw = std::ceil(size.width * scale), ph = std::ceil(size.height * scale);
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
  FILE* out = std::fopen(file.c_str(), "wb");
  if (!out) return fail(openFailure(file, errno));
  const cairo_status_t status = cairo_surface_write_to_png_stream(surface.get(), writeToFile, out);
  const int writeError = std::ferror(out) ? errno : 0;
  const bool closed = std::fclose(out) == 0;
  if (status == CAIRO_STATUS_SUCCESS && writeError == 0 && closed) return true;
  // Half a picture is worse than none.
  std::remove(file.c_str());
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

void dropPictureCaches() {
  RasterCache::shared().clear();
  ImageSurfaceCache::shared().clear();
  BackdropCache::shared().clear();
}

}  // namespace host
