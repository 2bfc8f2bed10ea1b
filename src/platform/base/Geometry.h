// Points, sizes, rectangles, insets and affine transforms in the toolkit's coordinate type (double).
#pragma once

#include <cmath>

namespace ljp {

struct Point {
  double x{0};
  double y{0};
  friend bool operator==(const Point&, const Point&) = default;
};

struct Size {
  double width{0};
  double height{0};
  friend bool operator==(const Size&, const Size&) = default;
};

struct Rect {
  Point origin;
  Size size;

  double x() const { return origin.x; }
  double y() const { return origin.y; }
  double width() const { return size.width; }
  double height() const { return size.height; }
  double minX() const { return std::fmin(origin.x, origin.x + size.width); }
  double minY() const { return std::fmin(origin.y, origin.y + size.height); }
  double maxX() const { return std::fmax(origin.x, origin.x + size.width); }
  double maxY() const { return std::fmax(origin.y, origin.y + size.height); }
  double midX() const { return origin.x + size.width * 0.5; }
  double midY() const { return origin.y + size.height * 0.5; }
  bool isEmpty() const { return size.width == 0 || size.height == 0; }
  friend bool operator==(const Rect&, const Rect&) = default;
};

inline Rect makeRect(double x, double y, double w, double h) {
  return Rect{{x, y}, {w, h}};
}
inline constexpr Rect kZeroRect{};

// Left and top edges are inside, right and bottom edges are not; an empty rectangle holds nothing.
inline bool rectContainsPoint(const Rect& r, Point p) {
  if (r.isEmpty()) return false;
  return p.x >= r.minX() && p.x < r.maxX() && p.y >= r.minY() && p.y < r.maxY();
}

struct EdgeInsets {
  double top{0};
  double left{0};
  double bottom{0};
  double right{0};
  friend bool operator==(const EdgeInsets&, const EdgeInsets&) = default;
};

// [a b 0; c d 0; tx ty 1], applied to row vectors as the toolkit does: x' = a x + c y + tx, y' = b x + d y +
// ty.
struct AffineTransform {
  double a{1}, b{0}, c{0}, d{1}, tx{0}, ty{0};

  static AffineTransform identity() { return {}; }
  static AffineTransform rotation(double angle) {
    double s = std::sin(angle), co = std::cos(angle);
    return {co, s, -s, co, 0, 0};
  }
  bool isIdentity() const { return a == 1 && b == 0 && c == 0 && d == 1 && tx == 0 && ty == 0; }
  Point apply(Point p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
  AffineTransform inverted() const {
    double det = a * d - b * c;
    if (det == 0) return *this;
    AffineTransform r{d / det, -b / det, -c / det, a / det, 0, 0};
    r.tx = -(r.a * tx + r.c * ty);
    r.ty = -(r.b * tx + r.d * ty);
    return r;
  }
  friend bool operator==(const AffineTransform&, const AffineTransform&) = default;
};

}  // namespace ljp
