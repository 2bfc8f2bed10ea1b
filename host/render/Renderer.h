// Draws the screen as the toolkit holds it, the home screen under every visible window, with cairo and pango:
// for pictures, for the screen snapshot and for the interactive window.
#pragma once

#include <cairo.h>

#include <functional>
#include <memory>
#include <string>

#include "home/HomeScreen.h"
#include "platform/toolkit/Image.h"
#include "render/Surfaces.h"

namespace host {

// Pixels per point of the pictures that renderScreen makes, and of `render` without a scale.
inline constexpr double kRenderScale = 2.0;
// The scales a picture may be drawn at.
inline constexpr double kMinRenderScale = 0.5, kMaxRenderScale = 4.0;

// The home screen drawn beneath the windows; without one, only the wallpaper shows.
void setHomeScreen(std::shared_ptr<const HomeScreen> home);

// The resident host's display in place of the home screen and its wallpaper: beneath the windows lies a
// picture of the display (an ARGB32 or RGB24 surface, stretched over the whole screen) or, with `picture`
// null, a plain black background. Each call stands for new pixels, so blurs of the last picture are not
// reused.
void setDesktopPicture(SurfacePtr picture);

// Starts blurring the display's picture, on the second processor, for a blur-effect view that covers the
// whole screen in a frame of `width` by `height` pixels (the picture's own size), so that the frame drawn
// next finds its backdrop made while the launcher got ready. With `pictureInFrame` the picture lies in the
// memory that frame is drawn into (the display wrote it there): it is copied out, to lie beneath later
// frames, and made opaque where it lies, so that the frame drawn there next finds it painted already. The
// worker starts on that at once; the caller's share is done when it next draws, or sets another picture.
void prepareScreenBackdrop(int width, int height, bool pictureInFrame = false);
// Does now whatever is left of taking the picture out of the memory it was read into: before that memory is
// let go of or changed other than by drawing a frame.
void finishTakingDesktopPicture();

// Draws the whole screen into `target`, an ARGB32 image surface, at `scale` pixels per point from its top
// left corner; false when the device has no main screen or `target` is not such a surface. Nothing is
// encoded, so this is the frame's whole cost.
bool drawScreen(cairo_surface_t* target, double scale);

// The screen drawn into a new ARGB32 surface of `scale` pixels per point; nullptr when the device has no main
// screen or the picture would be too large.
SurfacePtr renderScreenSurface(double scale);

// The screen as it shows now, at the main screen's size and `scale` pixels per point; nullptr when the device
// has no main screen.
std::shared_ptr<const ljp::Image> renderScreen(double scale = kRenderScale);

// Told after a picture for `render` was drawn: waits for the pictures that drawing asked for elsewhere (the
// icons that the icon service decodes) and says whether any came, so that the picture is drawn again with
// them. None: a picture is drawn once.
void setPictureWait(std::function<bool()> wait);

// Writes the screen as it shows now to `file` as a PNG picture at kRenderScale, or at `scale` pixels per
// point; false, with the reason and the file's name in *error, when it cannot.
bool renderPng(const std::string& file, std::string* error);
bool renderPngAtScale(const std::string& file, double scale, std::string* error);

// Makes the platform's screen snapshot a rendered picture of the screen, at `scale` pixels per point.
void installSnapshotProvider(double scale = kRenderScale);

// Lets go of every picture kept for the next frame (converted images, rasterised views): the resident host
// calls it when the overlay is gone, as what it drew from a picture of the display is not drawn again.
void dropPictureCaches();

}  // namespace host
