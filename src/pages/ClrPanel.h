#pragma once
// The colour panel's rules: where its pictures sit, the colours of the drawn hue ring and wheel
// (used when the skin has no pictures), and the red/green/blue number boxes.
#include <optional>
#include <string>
#include <string_view>

#include "config/ValueFormats.h"

namespace varnel {

// Skin layout of the panel.
inline constexpr int kClrPanelWidth = 465, kClrPanelHeight = 140;
inline constexpr Rect kClrRingRect{5, 5, 135, 135};     // ColorRing.png, a hue ring
inline constexpr Rect kClrWheelRect{20, 20, 120, 120};  // Colorwheel.png, inside the ring
inline constexpr int kClrRingInnerRatioPct = 80;  // inner radius of the drawn ring, % of outer

enum class ClrChannel { Red = 0, Green = 1, Blue = 2 };

int ChannelOf(COLORREF colour, ClrChannel channel);
COLORREF WithChannel(COLORREF colour, ClrChannel channel, int value);

// The value of a number box (digits only; empty or anything else reads 0), at most 255.
int ChannelValue(std::string_view text);
// The text a number box must show instead of what was typed: "255" for a number above 255.
std::optional<std::string> ClampChannelText(std::string_view text);

// The drawn wheel: hue by angle (red to the right), white at the centre, full colour at the rim;
// (dx, dy) from the centre, y down. Nothing outside the disc.
std::optional<COLORREF> HueWheelColour(double dx, double dy, double radius);
// The drawn ring: full-colour hues between the inner and the outer radius.
std::optional<COLORREF> HueRingColour(double dx, double dy, double outer, double inner);

}  // namespace varnel
