// Cairo image surfaces: owning pointers, the platform's images converted both ways, and a blur over a whole
// surface.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <memory>

#include "platform/toolkit/Image.h"
#include "render/Blur.h"

namespace host {

struct SurfaceDeleter {
  void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
using SurfacePtr = std::unique_ptr<cairo_surface_t, SurfaceDeleter>;

// A new image surface (ARGB32 unless told), cleared; a large one is backed by huge pages where the system has
// them, and its memory goes back to the system when it is destroyed. Check its status as
// cairo_image_surface_create's.
SurfacePtr newSurface(int width, int height, cairo_format_t format = CAIRO_FORMAT_ARGB32);

// A new ARGB32 image surface, its pixels not cleared, whose memory is kept for the next surface of the same
// size once it is destroyed: for the pictures that every showing makes again, which then touch no new memory
// (memory touched for the first time costs more than most drawing into it).
SurfacePtr recycledSurface(int width, int height);

// The pixels of an ARGB32 image surface inside `r`, given in the surface's own pixels.
PixelSpan spanOf(cairo_surface_t* surface, const PixelRect& r);
// A surface without a device offset over some of another image surface's pixels; it shares them, so the
// other surface must outlive it.
SurfacePtr wrapPixels(cairo_surface_t* surface, const PixelRect& r);

// A new surface holding a copy of the pixels of an ARGB32 or RGB24 image surface inside `r`, given in its own
// pixels, in the same format; nullptr when it cannot be made.
SurfacePtr copyPixels(cairo_surface_t* surface, const PixelRect& r);

// The image's pixels premultiplied into a new ARGB32 surface; nullptr for an empty or short image.
SurfacePtr surfaceFromImage(const ljp::Image& image);
// The pixels of an ARGB32 or RGB24 image surface as an image at that scale (pixels per point), the colour no
// longer premultiplied; nullptr for any other surface.
std::shared_ptr<const ljp::Image> imageFromSurface(cairo_surface_t* surface, double scale);

// Blurs every pixel of an image surface in place, with its edge pixels repeated beyond it (hard edges). A
// wide blur runs on a reduced copy, which loses nothing: it leaves no detail finer than a few pixels.
void blurSurface(cairo_surface_t* surface, double sigma);
// How much smaller the copy that a blur of `sigma` pixels runs on is, and a length in that copy.
int reductionFor(double sigma);
int reducedLength(int length, int reduction);

}  // namespace host
