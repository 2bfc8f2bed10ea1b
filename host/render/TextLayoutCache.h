// Laid-out label text kept between frames: a label whose text, size and box stay the same is shaped and
// fitted once, not at every frame. Bounded, least recently used first out.
#pragma once

#include <cairo.h>
#include <pango/pangocairo.h>

#include <cstddef>
#include <list>
#include <string>
#include <unordered_map>
#include <vector>

namespace host {

class TextLayoutCache {
 public:
  // Everything that decides how a label's text is laid out. The cache adds what the drawing context
  // decides: the linear part of its matrix, which pango shapes for, and the kind of its target, whose font
  // options pango merges in. Where the layout lands on the screen does not change it.
  struct Key {
    std::u16string text;
    double size{0}, width{0}, height{0};
    int lines{0}, alignment{0};
    bool shrinks{false};
    double xx{1}, yx{0}, xy{0}, yy{1};
    int target{0};
    bool operator==(const Key&) const = default;
  };
  // A layout ready to draw, and where its top left corner goes from the top left of the label's bounds.
  struct Placed {
    PangoLayout* layout{nullptr};
    double dx{0}, dy{0};
  };
  // Makes the layout for a key in a text context made for the key's matrix, and says where it goes.
  using Maker = Placed (*)(PangoContext* context, const Key& key);

  static constexpr std::size_t kCapacity = 512;

  static TextLayoutCache& shared();

  TextLayoutCache() = default;
  ~TextLayoutCache();
  TextLayoutCache(const TextLayoutCache&) = delete;
  TextLayoutCache& operator=(const TextLayoutCache&) = delete;

  // The layout for `key` drawn on `cr`, made with `make` when it is not kept yet. The result stays valid
  // until the next call.
  const Placed& find(cairo_t* cr, Key key, Maker make);
  void clear();

 private:
  struct KeyHash {
    std::size_t operator()(const Key& key) const;
  };
  struct Entry {
    Key key;
    Placed placed;
  };
  // A text context for each matrix and kind of target met, so that none is ever changed under the
  // layouts made in it.
  struct Context {
    double xx, yx, xy, yy;
    int target;
    PangoContext* context;
  };
  static constexpr std::size_t kContexts = 8;
  PangoContext* contextFor(cairo_t* cr, const Key& key);

  std::list<Entry> order_;  // most recently used first
  std::unordered_map<Key, std::list<Entry>::iterator, KeyHash> entries_;
  std::vector<Context> contexts_;
};

}  // namespace host
