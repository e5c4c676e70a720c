#pragma once
// The scale of the interface on the screen it opens on: skin pixels are multiplied by UiScale on
// large screens (the large-UI flag), and the interface font's size and weight follow the scale.
#include <array>
#include <cstdint>

#include "config/ValueFormats.h"

namespace varnel {

struct UiMetrics {
  float uiScale = 1.0f;  // truncate(screen height × 800 / 1200) / 800
  bool largeUi = false;  // images and rectangles are scaled by uiScale
  int fontPixels = 14;   // [OPT] FontSize: the first, second or third value
  int fontWeight = 600;

  // A skin length, rectangle or point as drawn (scaled when the large-UI flag is on).
  int Px(int v) const { return largeUi ? static_cast<int>(static_cast<float>(v) * uiScale) : v; }
  Rect Scaled(const Rect& r) const { return {Px(r.left), Px(r.top), Px(r.right), Px(r.bottom)}; }
  Point Scaled(const Point& p) const { return {Px(p.x), Px(p.y)}; }
};

// The metrics for a primary screen of screenHeight pixels; fontSizes: [OPT] FontSize (small,
// middle, large; 0 stands for the defaults 14, 20, 24).
UiMetrics ComputeUiMetrics(int screenHeight, const std::array<uint8_t, 3>& fontSizes);

}  // namespace varnel
