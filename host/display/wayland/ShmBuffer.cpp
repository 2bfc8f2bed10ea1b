/*
 * Backs a Wayland buffer and a cairo surface with one memory mapping, so that what is drawn needs
 * no copy to reach the compositor. `create` builds it all or returns null; the owner marks the
 * buffer busy, and the compositor's release event clears the mark.
 */
#include "display/wayland/ShmBuffer.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include <cerrno>
#include <cstring>

namespace host {

void ShmBuffer::released(void* data, wl_buffer*) {
  static_cast<ShmBuffer*>(data)->busy_ = false;
}

std::unique_ptr<ShmBuffer> ShmBuffer::create(wl_shm* shm, int width, int height, int stride,
                                             std::uint32_t format, std::string* error) {
  // Static because libwayland keeps the pointer to the listener, not a copy.
  static const wl_buffer_listener listener = {.release = &ShmBuffer::released};
  if (width <= 0 || height <= 0 || stride < width * 4) {
    if (error)
      *error = "a shared buffer of " + std::to_string(width) + "x" + std::to_string(height) + " pixels";
    return nullptr;
  }
  const std::size_t size = static_cast<std::size_t>(stride) * static_cast<std::size_t>(height);
  const int fd = ::memfd_create("letterjump-pixels", MFD_CLOEXEC | MFD_ALLOW_SEALING);
  if (fd < 0 || ::ftruncate(fd, static_cast<off_t>(size)) != 0) {
    // The message is made before the `close`, which could change `errno`.
    if (error) *error = std::string("no shared memory for the picture: ") + std::strerror(errno);
    if (fd >= 0) ::close(fd);
    return nullptr;
  }
  void* data = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (data == MAP_FAILED) {
    if (error) *error = std::string("no shared memory for the picture: ") + std::strerror(errno);
    ::close(fd);
    return nullptr;
  }
  // The compositor maps the memory too: it must never shrink under it.
  ::fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_SEAL);
  std::unique_ptr<ShmBuffer> buffer(new ShmBuffer);
  buffer->data_ = static_cast<unsigned char*>(data);
  buffer->size_ = size;
  buffer->width_ = width;
  buffer->height_ = height;
  buffer->stride_ = stride;
  buffer->format_ = format;
  // Pool and descriptor are only needed to make the buffer: the compositor keeps the memory alive
  // for it, and our mapping outlasts the descriptor.
  wl_shm_pool* pool = wl_shm_create_pool(shm, fd, static_cast<int32_t>(size));
  buffer->buffer_ = wl_shm_pool_create_buffer(pool, 0, width, height, stride, format);
  wl_shm_pool_destroy(pool);
  ::close(fd);
  // The listener holds this object's address, so the object must stay put while its `wl_buffer`
  // exists.
  wl_buffer_add_listener(buffer->buffer_, &listener, buffer.get());
  return buffer;
}

ShmBuffer::~ShmBuffer() {
  if (surface_) cairo_surface_destroy(surface_);
  if (buffer_) wl_buffer_destroy(buffer_);
  if (data_) ::munmap(data_, size_);
}

cairo_surface_t* ShmBuffer::surface(cairo_format_t format) {
  // Only the latest format's surface is kept; asking for another drops the reference to the one
  // handed out before.
  if (surface_ && surfaceFormat_ == format) return surface_;
  if (surface_) cairo_surface_destroy(surface_);
  surface_ = cairo_image_surface_create_for_data(data_, format, width_, height_, stride_);
  surfaceFormat_ = format;
  return surface_;
}

}  // namespace host
