/*
 * Derives the interface scale from the screen height and picks one of three font sizes and weights
 * from it. Example: 1080 pixels give 720 / 800 = 0.9, which selects the small font at weight 600.
 */
#include "controls/UiScale.h"

namespace varnel {

UiMetrics ComputeUiMetrics(int screenHeight, const std::array<uint8_t, 3>& fontSizes) {
  static constexpr std::array<int, 3> kDefaults{14, 20, 24};
  auto size = [&](size_t i) { return fontSizes[i] != 0 ? int{fontSizes[i]} : kDefaults[i]; };
  UiMetrics m;
  const int64_t scaled = static_cast<int64_t>(screenHeight) * 800 / 1200;
  m.uiScale = static_cast<float>(scaled) / 800.0f;
  if (m.uiScale > 1.5f) {
    m.fontPixels = size(2);
    m.fontWeight = 700;
    m.largeUi = true;
  } else if (m.uiScale >= 1.1f) {
    m.fontPixels = size(1);
    m.fontWeight = 600;
    m.largeUi = true;
  } else {
    m.fontPixels = size(0);
    m.fontWeight = 600;
    m.largeUi = false;
  }
  return m;
}

}  // namespace varnel
