/*
 * Makes, copies, converts and blurs cairo image surfaces, reaching their pixels directly through
 * spans. Two of the makers attach their memory to the surface as user data, so that destroying the
 * surface either unmaps the memory or hands it to a small store under a mutex, where the next
 * request of the same byte size finds it. Functions that write pixels themselves mark the surface
 * dirty afterwards, so that cairo does not go on using what it knew before.
 */
#include "render/Surfaces.h"

#include "base/StraightPixels.h"

#include <sys/mman.h>

#include <cstring>
#include <mutex>
#include <vector>

namespace host {

namespace {

// Transparent huge pages are 2 MiB on the machines that have them.
constexpr std::size_t kHugePage = std::size_t{2} << 20;

struct Mapping {
  void* address;
  std::size_t length;
};

// Called by cairo when the surface is destroyed, or by newSurface itself when the record could not
// be attached.
void unmap(void* data) {
  auto* mapping = static_cast<Mapping*>(data);
  ::munmap(mapping->address, mapping->length);
  delete mapping;
}

// cairo tells keys apart by their address alone, so the key needs no value.
cairo_user_data_key_t mappingKey;

// The memory of recycled surfaces given back, for the next one of the same size. Surfaces are destroyed on
// whichever thread let go of them last.
struct Recycled {
  // Requests are matched on this and not on the shape: 100 by 50 and 50 by 100 pixels both take
  // 20000 bytes and can use the same block.
  std::size_t bytes;
  std::unique_ptr<unsigned char[]> data;
};
constexpr std::size_t kRecycledKept = 2;
std::mutex recycledMutex;
// The vector is never deleted, so a surface let go while the process exits can still give its
// memory back.
std::vector<Recycled>& recycled() {
  static auto* kept = new std::vector<Recycled>;
  return *kept;
}

// With two blocks already kept, the oldest is freed to make room for this one.
void giveBack(void* data) {
  std::unique_ptr<Recycled> back(static_cast<Recycled*>(data));
  std::lock_guard lock(recycledMutex);
  auto& kept = recycled();
  if (kept.size() >= kRecycledKept) kept.erase(kept.begin());
  kept.push_back(std::move(*back));
}

cairo_user_data_key_t recycledKey;

}  // namespace

SurfacePtr recycledSurface(int width, int height) {
  const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, width);
  // An empty size or one too large for cairo is left to cairo, whose surface carries the status
  // the caller checks.
  if (stride <= 0 || height <= 0)
    return SurfacePtr(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height));
  // Declared before the surface, so that on a failed return the surface is destroyed first and the
  // pixels under it after.
  auto memory = std::make_unique<Recycled>();
  memory->bytes = std::size_t(stride) * std::size_t(height);
  {
    std::lock_guard lock(recycledMutex);
    auto& kept = recycled();
    for (auto it = kept.begin(); it != kept.end(); ++it)
      if (it->bytes == memory->bytes) {
        *memory = std::move(*it);
        // The block leaves the store while in use, so no two live surfaces draw into the same
        // memory.
        kept.erase(it);
        break;
      }
  }
  if (!memory->data) memory->data.reset(new (std::nothrow) unsigned char[memory->bytes]);
  if (!memory->data) return SurfacePtr(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height));
  SurfacePtr surface(
      cairo_image_surface_create_for_data(memory->data.get(), CAIRO_FORMAT_ARGB32, width, height, stride));
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS ||
      cairo_surface_set_user_data(surface.get(), &recycledKey, memory.get(), giveBack) !=
          CAIRO_STATUS_SUCCESS)
    return SurfacePtr(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height));
  // The surface owns the record from here on; keeping it would free the pixels on return.
  memory.release();
  return surface;
}

SurfacePtr newSurface(int width, int height, cairo_format_t format) {
  const int stride = cairo_format_stride_for_width(format, width);
  const std::size_t bytes = stride > 0 && height > 0 ? std::size_t(stride) * std::size_t(height) : 0;
  // Sizes that cairo refuses count as 0 bytes and also end here. A 1920 by 1080 ARGB32 picture
  // takes 8294400 bytes and goes on, rounded up to 4 huge pages.
  if (bytes < kHugePage) return SurfacePtr(cairo_image_surface_create(format, width, height));
  // Mapped on a huge page's boundary and asked to be backed by huge pages: a full-screen picture is touched
  // in a few faults instead of thousands, which is most of what a new one costs. Where the system has none,
  // this is what the allocator would have done for a block this size.
  const std::size_t length = (bytes + kHugePage - 1) / kHugePage * kHugePage;
  void* mapped =
      ::mmap(nullptr, length + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) return SurfacePtr(cairo_image_surface_create(format, width, height));
  auto* base = static_cast<unsigned char*>(mapped);
  // One huge page more than needed was mapped, so an aligned start lies somewhere inside. With the
  // base 1 MiB past a boundary, 1 MiB is cut off in front and 1 MiB behind; with the base on a
  // boundary, the whole spare page goes from the end.
  const std::size_t lead = (kHugePage - reinterpret_cast<std::uintptr_t>(base) % kHugePage) % kHugePage;
  if (lead > 0) ::munmap(base, lead);
  ::munmap(base + lead + length, kHugePage - lead);
  unsigned char* data = base + lead;
  ::madvise(data, length, MADV_HUGEPAGE);
  SurfacePtr surface(cairo_image_surface_create_for_data(data, format, width, height, stride));
  auto* mapping = new Mapping{data, length};
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS ||
      cairo_surface_set_user_data(surface.get(), &mappingKey, mapping, unmap) != CAIRO_STATUS_SUCCESS) {
    // The surface still points at the mapping, so it goes first. It never took the record, so
    // unmap runs just once.
    surface.reset();
    unmap(mapping);
    return SurfacePtr(cairo_image_surface_create(format, width, height));
  }
  return surface;
}

// Nothing is clipped: `r` must lie inside the surface. With a stride of 400, x 10 and y 2 start at
// byte 840.
PixelSpan spanOf(cairo_surface_t* surface, const PixelRect& r) {
  PixelSpan s;
  s.stride = cairo_image_surface_get_stride(surface);
  s.data = cairo_image_surface_get_data(surface) + r.y * s.stride + r.x * 4;
  s.width = r.width;
  s.height = r.height;
  return s;
}

// Keeps the other surface's stride, so that each row steps over the pixels outside `r`.
SurfacePtr wrapPixels(cairo_surface_t* surface, const PixelRect& r) {
  const int stride = cairo_image_surface_get_stride(surface);
  std::uint8_t* data = cairo_image_surface_get_data(surface) + r.y * stride + r.x * 4;
  return SurfacePtr(
      cairo_image_surface_create_for_data(data, CAIRO_FORMAT_ARGB32, r.width, r.height, stride));
}

SurfacePtr copyPixels(cairo_surface_t* surface, const PixelRect& r) {
  SurfacePtr copy = newSurface(r.width, r.height, cairo_image_surface_get_format(surface));
  if (cairo_surface_status(copy.get()) != CAIRO_STATUS_SUCCESS) return nullptr;
  // Drawing that cairo still holds back must reach memory before the pixels are read.
  cairo_surface_flush(surface);
  cairo_surface_flush(copy.get());
  const PixelSpan from = spanOf(surface, r), to = spanOf(copy.get(), {0, 0, r.width, r.height});
  // Row by row, as the two strides can differ.
  for (int y = 0; y < r.height; ++y) std::memcpy(to.row(y), from.row(y), std::size_t(r.width) * 4);
  cairo_surface_mark_dirty(copy.get());
  return copy;
}

SurfacePtr surfaceFromImage(const ljp::Image& image) {
  const int w = image.pixelWidth(), h = image.pixelHeight();
  if (w <= 0 || h <= 0) return nullptr;
  const auto& rgba = image.rgba();
  if (rgba.size() < std::size_t(w) * std::size_t(h) * 4) return nullptr;
  SurfacePtr surface = newSurface(w, h);
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return nullptr;
  PixelSpan span = spanOf(surface.get(), {0, 0, w, h});
  for (int y = 0; y < h; ++y) {
    std::uint32_t* row = span.row(y);
    const std::uint8_t* in = rgba.data() + std::size_t(y) * w * 4;
    for (int x = 0; x < w; ++x, in += 4) {
      std::uint32_t a = in[3];
      // Rounds to the nearest: 200 at alpha 128 gives 25727 / 255 = 100. At alpha 255 the colour
      // is unchanged, and it never exceeds alpha, as premultiplied pixels require.
      auto pre = [a](std::uint32_t c) { return (c * a + 127) / 255; };
      row[x] = (a << 24) | (pre(in[0]) << 16) | (pre(in[1]) << 8) | pre(in[2]);
    }
  }
  cairo_surface_mark_dirty(surface.get());
  return surface;
}

std::shared_ptr<const ljp::Image> imageFromSurface(cairo_surface_t* surface, double scale) {
  std::vector<std::uint8_t> rgba = straightPixelsOf(surface);
  if (rgba.empty()) return nullptr;
  return std::make_shared<ljp::Image>(cairo_image_surface_get_width(surface),
                                      cairo_image_surface_get_height(surface), std::move(rgba), scale);
}

// Below a sigma of 8 the result is 1, a blur at full size. Sigma 20 gives 5, and 200 stops at 32.
int reductionFor(double sigma) {
  // The copy is small enough that the blur there has a radius of about four of its pixels.
  return std::clamp(static_cast<int>(sigma / 4), 1, 32);
}

// Rounds up, and to at least one pixel: 1080 reduced by 7 is 155.
int reducedLength(int length, int reduction) {
  return std::max(1, (length + reduction - 1) / reduction);
}

namespace {

// Paints `source` over the whole of `target`, scaled to fit, with its edge pixels repeated beyond it.
void paintScaled(cairo_surface_t* target, cairo_surface_t* source, cairo_filter_t filter) {
  cairo_t* cr = cairo_create(target);
  // Taken from the real sizes, as reducedLength's rounding makes the ratio differ from the
  // reduction. The scale must come before the source is set, because cairo fixes the pattern to
  // the matrix of that moment.
  cairo_scale(cr, double(cairo_image_surface_get_width(target)) / cairo_image_surface_get_width(source),
              double(cairo_image_surface_get_height(target)) / cairo_image_surface_get_height(source));
  cairo_set_source_surface(cr, source, 0, 0);
  cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
  cairo_pattern_set_filter(cairo_get_source(cr), filter);
  // Replaces the target's pixels; painting over them would let the old picture show through
  // translucent ones.
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_paint(cr);
  cairo_destroy(cr);
}

}  // namespace

void blurSurface(cairo_surface_t* surface, double sigma) {
  const int w = cairo_image_surface_get_width(surface), h = cairo_image_surface_get_height(surface);
  const int reduction = reductionFor(sigma);
  cairo_surface_flush(surface);
  if (reduction == 1) {
    gaussianBlur(spanOf(surface, {0, 0, w, h}), sigma);
    cairo_surface_mark_dirty(surface);
    return;
  }
  SurfacePtr small(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, reducedLength(w, reduction),
                                              reducedLength(h, reduction)));
  // Without memory for the copy the surface stays as it was, unblurred.
  if (cairo_surface_status(small.get()) != CAIRO_STATUS_SUCCESS) return;
  paintScaled(small.get(), surface, CAIRO_FILTER_GOOD);
  cairo_surface_flush(small.get());
  // The sigma shrinks with the picture: 20 on a copy reduced by 5 becomes 4.
  gaussianBlur(spanOf(small.get(), {0, 0, cairo_image_surface_get_width(small.get()),
                                    cairo_image_surface_get_height(small.get())}),
               sigma / reduction);
  cairo_surface_mark_dirty(small.get());
  paintScaled(surface, small.get(), CAIRO_FILTER_BILINEAR);
  cairo_surface_flush(surface);
}

}  // namespace host
