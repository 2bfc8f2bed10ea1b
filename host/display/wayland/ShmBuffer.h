// A buffer of pixels in memory shared with the compositor (a wl_shm pool of its own), with a cairo image
// surface over the same pixels: the overlay's frames are drawn into one, output pictures are copied into one.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <memory>
#include <string>

struct wl_shm;
struct wl_buffer;

namespace host {

class ShmBuffer {
 public:
  // A buffer of `width` by `height` pixels, `stride` bytes a row, in the wl_shm format `format`; nullptr,
  // with the reason, when the memory or the buffer cannot be made.
  static std::unique_ptr<ShmBuffer> create(wl_shm* shm, int width, int height, int stride,
                                           std::uint32_t format, std::string* error);
  ~ShmBuffer();
  ShmBuffer(const ShmBuffer&) = delete;
  ShmBuffer& operator=(const ShmBuffer&) = delete;

  wl_buffer* buffer() const { return buffer_; }
  unsigned char* data() const { return data_; }
  int width() const { return width_; }
  int height() const { return height_; }
  int stride() const { return stride_; }
  std::uint32_t format() const { return format_; }
  bool fits(int width, int height, int stride, std::uint32_t format) const {
    return width == width_ && height == height_ && stride == stride_ && format == format_;
  }

  // A cairo surface over the pixels, made once for each cairo format asked for.
  cairo_surface_t* surface(cairo_format_t format);

  // Whether the compositor still reads the buffer: set when it is committed, cleared when the compositor
  // releases it.
  bool busy() const { return busy_; }
  void setBusy() { busy_ = true; }

 private:
  ShmBuffer() = default;
  static void released(void* data, wl_buffer* buffer);

  wl_buffer* buffer_{nullptr};
  unsigned char* data_{nullptr};
  std::size_t size_{0};
  int width_{0}, height_{0}, stride_{0};
  std::uint32_t format_{0};
  cairo_surface_t* surface_{nullptr};
  cairo_format_t surfaceFormat_{CAIRO_FORMAT_INVALID};
  bool busy_{false};
};

}  // namespace host
