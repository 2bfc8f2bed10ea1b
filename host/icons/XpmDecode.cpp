/*
 * Turns XPM text into RGBA rows in two guarded stages. The size written in the text is checked
 * against the limit first, so an oversized claim is refused before gdk-pixbuf is even opened. Then
 * a loader is fed all the bytes and closed, and the size it really produced is checked again
 * before the pixels are copied out. The loader owns the decoded picture, so it is released last,
 * after the copy.
 */
#include "icons/XpmDecode.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "base/LazyLibrary.h"

namespace host {

namespace {

// Only the types come from gdk-pixbuf's header; the functions are found at run time, and load()
// gives null when that fails.
struct Pixbuf {
  decltype(&gdk_pixbuf_loader_new_with_type) newLoader = nullptr;
  decltype(&gdk_pixbuf_loader_write) write = nullptr;
  decltype(&gdk_pixbuf_loader_close) close = nullptr;
  decltype(&gdk_pixbuf_loader_get_pixbuf) pixbuf = nullptr;
  decltype(&gdk_pixbuf_get_width) width = nullptr;
  decltype(&gdk_pixbuf_get_height) height = nullptr;
  decltype(&gdk_pixbuf_get_rowstride) rowstride = nullptr;
  decltype(&gdk_pixbuf_get_n_channels) channels = nullptr;
  decltype(&gdk_pixbuf_get_bits_per_sample) bitsPerSample = nullptr;
  decltype(&gdk_pixbuf_read_pixels) pixels = nullptr;

  static const Pixbuf* load() {
    static host::LazyLibrary library("libgdk_pixbuf-2.0.so.0");
    static const Pixbuf functions = [] {
      Pixbuf loaded;
      library.bind(loaded.newLoader, "gdk_pixbuf_loader_new_with_type");
      library.bind(loaded.write, "gdk_pixbuf_loader_write");
      library.bind(loaded.close, "gdk_pixbuf_loader_close");
      library.bind(loaded.pixbuf, "gdk_pixbuf_loader_get_pixbuf");
      library.bind(loaded.width, "gdk_pixbuf_get_width");
      library.bind(loaded.height, "gdk_pixbuf_get_height");
      library.bind(loaded.rowstride, "gdk_pixbuf_get_rowstride");
      library.bind(loaded.channels, "gdk_pixbuf_get_n_channels");
      library.bind(loaded.bitsPerSample, "gdk_pixbuf_get_bits_per_sample");
      library.bind(loaded.pixels, "gdk_pixbuf_read_pixels");
      return loaded;
    }();
    return library.ok() ? &functions : nullptr;
  }
};

// The width and height an XPM's values line claims ("W H COLOURS CHARS"), read before the decoder allocates
// what it says.
bool claimedSize(std::string_view bytes, int* width, int* height) {
  const auto open = bytes.find('{');
  // A missing brace passes its npos on, so one test covers both searches.
  const auto quote = open == std::string_view::npos ? open : bytes.find('"', open);
  if (quote == std::string_view::npos) return false;
  const auto close = bytes.find('"', quote + 1);
  // At most 99 characters may stand between the quotes, which bounds the copy made below.
  if (close == std::string_view::npos || close - quote > 100) return false;
  // sscanf needs a terminated string, which a view does not promise. From "32 16 4 1" it takes 32
  // and 16 and leaves the rest to the decoder.
  const std::string values(bytes.substr(quote + 1, close - quote - 1));
  return std::sscanf(values.c_str(), "%d %d", width, height) == 2;
}

}  // namespace

std::optional<DecodedPicture> decodeXpm(std::string_view bytes, int maxSide) {
  int claimedWidth = 0, claimedHeight = 0;
  if (!claimedSize(bytes, &claimedWidth, &claimedHeight) || claimedWidth <= 0 || claimedHeight <= 0 ||
      claimedWidth > maxSide || claimedHeight > maxSide)
    return std::nullopt;
  const Pixbuf* gdk = Pixbuf::load();
  if (!gdk) return std::nullopt;
  GdkPixbufLoader* loader = gdk->newLoader("xpm", nullptr);
  if (!loader) return std::nullopt;
  std::optional<DecodedPicture> picture;
  const bool written =
      gdk->write(loader, reinterpret_cast<const guchar*>(bytes.data()), bytes.size(), nullptr);
  // Closing is done even after a failed write, since a loader must be closed before its last
  // reference goes. It also ends the parsing, so a picture counts only when both calls succeed.
  const bool closed = gdk->close(loader, nullptr);
  GdkPixbuf* decoded = written && closed ? gdk->pixbuf(loader) : nullptr;
  // The copy below takes one byte as one sample, which holds only at 8 bits.
  if (decoded && gdk->bitsPerSample(decoded) == 8) {
    const int w = gdk->width(decoded), h = gdk->height(decoded), channels = gdk->channels(decoded);
    const int stride = gdk->rowstride(decoded);
    const guint8* rows = gdk->pixels(decoded);
    // The decoder's own figures size the buffer and drive the loops, so they are tested apart from
    // the claimed ones.
    if (w > 0 && h > 0 && w <= maxSide && h <= maxSide && (channels == 3 || channels == 4) && rows) {
      picture.emplace();
      picture->width = w;
      picture->height = h;
      picture->rgba.resize(static_cast<std::size_t>(w) * h * 4);
      for (int y = 0; y < h; ++y) {
        // Rows may be padded: 3 pixels of 3 channels fill 9 bytes, but with a stride of 12 the
        // second row starts at 12. The output has no padding. Widening before multiplying keeps
        // the offsets out of int range trouble.
        const guint8* in = rows + static_cast<std::size_t>(y) * stride;
        std::uint8_t* out = picture->rgba.data() + static_cast<std::size_t>(y) * w * 4;
        for (int x = 0; x < w; ++x, in += channels, out += 4) {
          out[0] = in[0];
          out[1] = in[1];
          out[2] = in[2];
          // A picture without an alpha channel is fully opaque.
          out[3] = channels == 4 ? in[3] : 255;
        }
      }
    }
  }
  g_object_unref(loader);
  return picture;
}

}  // namespace host
