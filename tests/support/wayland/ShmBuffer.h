// Gives ShmBuffer: a wl_buffer in shared memory of the client's own (a memfd), for the test clients that
// paint a window or take an output's copy.
#pragma once

#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include <cstdint>
#include <cstdio>

namespace lj::test {

class ShmBuffer {
 public:
  ShmBuffer(wl_shm* shm, int width, int height, int stride, std::uint32_t format)
      : width_(width), height_(height), stride_(stride), size_(std::size_t(stride) * height) {
    const int fd = ::memfd_create("lj-test-buffer", MFD_CLOEXEC);
    if (fd < 0 || ::ftruncate(fd, off_t(size_)) != 0) {
      std::perror("shared memory");
      if (fd >= 0) ::close(fd);
      return;
    }
    void* data = ::mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (data == MAP_FAILED) {
      std::perror("mmap");
      ::close(fd);
      return;
    }
    data_ = static_cast<std::uint8_t*>(data);
    wl_shm_pool* pool = wl_shm_create_pool(shm, fd, int(size_));
    buffer_ = wl_shm_pool_create_buffer(pool, 0, width, height, stride, format);
    wl_shm_pool_destroy(pool);
    ::close(fd);
  }
  ~ShmBuffer() {
    if (buffer_) wl_buffer_destroy(buffer_);
    if (data_) ::munmap(data_, size_);
  }
  ShmBuffer(const ShmBuffer&) = delete;
  ShmBuffer& operator=(const ShmBuffer&) = delete;

  bool ok() const { return buffer_ != nullptr; }
  wl_buffer* buffer() const { return buffer_; }
  std::uint8_t* data() const { return data_; }
  int width() const { return width_; }
  int height() const { return height_; }
  int stride() const { return stride_; }

  // Every pixel one 32-bit value (for the XRGB8888 and ARGB8888 formats).
  void fill(std::uint32_t pixel) {
    for (int y = 0; y < height_; ++y) {
      auto* row = reinterpret_cast<std::uint32_t*>(data_ + std::size_t(y) * stride_);
      for (int x = 0; x < width_; ++x) row[x] = pixel;
    }
  }

 private:
  int width_, height_, stride_;
  std::size_t size_;
  std::uint8_t* data_{nullptr};
  wl_buffer* buffer_{nullptr};
};

}  // namespace lj::test
