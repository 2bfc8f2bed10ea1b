// An RGBA colour with components from 0 to 1, and the toolkit's named colours.
#pragma once

namespace ljp {

struct Color {
  double r{0}, g{0}, b{0}, a{1};

  static Color black() { return {0, 0, 0, 1}; }
  static Color white() { return {1, 1, 1, 1}; }
  static Color clear() { return {0, 0, 0, 0}; }
  static Color lightGray() { return {2.0 / 3.0, 2.0 / 3.0, 2.0 / 3.0, 1}; }
  static Color gray() { return {0.5, 0.5, 0.5, 1}; }
  static Color darkGray() { return {1.0 / 3.0, 1.0 / 3.0, 1.0 / 3.0, 1}; }

  // The same colour with its alpha component replaced.
  Color withAlphaComponent(double alpha) const { return {r, g, b, alpha}; }
  friend bool operator==(const Color&, const Color&) = default;
};

}  // namespace ljp
