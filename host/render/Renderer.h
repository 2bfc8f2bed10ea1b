// Draws the screen as the toolkit holds it, a home-screen wallpaper under every visible window, with cairo
// and pango: for pictures, for the screen snapshot and for the interactive window.
#pragma once

#include <cairo.h>

#include <memory>
#include <string>

#include "platform/Image.h"

namespace host {

// Pixels per point of the pictures that renderScreen makes.
inline constexpr double kRenderScale = 2.0;

struct SurfaceDeleter {
  void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
using SurfacePtr = std::unique_ptr<cairo_surface_t, SurfaceDeleter>;

// The screen as it shows now, at the main screen's size and kRenderScale pixels per point; nullptr when the
// device has no main screen.
std::shared_ptr<const ljp::Image> renderScreen();

// Writes the screen as it shows now to `file` as a PNG picture of `scale` pixels per point; false, with the
// reason in *error, when it cannot.
bool renderPng(const std::string& file, std::string* error, double scale = kRenderScale);

// Makes the platform's screen snapshot a rendered picture of the screen.
void installSnapshotProvider();

// The screen drawn into a new ARGB32 surface of `scale` pixels per point; nullptr when the device has no main
// screen.
SurfacePtr renderScreenSurface(double scale);

}  // namespace host
