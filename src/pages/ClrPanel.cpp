/*
 * Holds the colour panel's rules without any widgets: reading and writing one byte channel of a
 * COLORREF, turning number-box text into a channel value, and the colour of the drawn hue wheel or
 * ring at a point. HueAt turns an offset from the centre into an angle. HueColour turns that angle
 * and a saturation into a colour. The wheel and ring functions add the radius tests, returning
 * nothing outside their shape.
 */
#include "pages/ClrPanel.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace varnel {

namespace {

// Red is the low byte, green the next and blue the third, so Green gives a shift of 8.
int Shift(ClrChannel channel) { return 8 * static_cast<int>(channel); }

// Hue in degrees (0 … 360), saturation 0 … 1, full value.
COLORREF HueColour(double hue, double saturation) {
  // h runs 0 … 6 across the six 60° sectors, and x rises and falls inside each sector. For
  // example, hue 90 gives h 1.5 and x 0.5, which is case 1: r 0.5, g 1. At full saturation that is
  // 128, 255, 0.
  const double h = std::fmod(hue, 360.0) / 60.0;
  const double x = 1.0 - std::fabs(std::fmod(h, 2.0) - 1.0);
  double r = 0, g = 0, b = 0;
  switch (static_cast<int>(h)) {
    case 0:
      r = 1, g = x;
      break;
    case 1:
      r = x, g = 1;
      break;
    case 2:
      g = 1, b = x;
      break;
    case 3:
      g = x, b = 1;
      break;
    case 4:
      r = x, b = 1;
      break;
    default:
      r = 1, b = x;
      break;
  }
  // Saturation blends towards white. At 0 every channel is 255; at 1 the pure hue remains. For
  // example, saturation 0.5 with c 0 gives 127.5, which rounds to 128.
  const auto channel = [saturation](double c) {
    return static_cast<uint32_t>(std::lround(255.0 * (1.0 - saturation * (1.0 - c))));
  };
  return MakeRgb(channel(r), channel(g), channel(b));
}

double HueAt(double dx, double dy) {
  // dy is negated because screen y grows downwards, so a point straight above the centre gets 90°.
  double deg = std::atan2(-dy, dx) * 180.0 / std::numbers::pi;
  return deg < 0 ? deg + 360.0 : deg;
}

// The number of a box's text (capped at 1000); nullopt when it holds anything but digits.
std::optional<int> Digits(std::string_view text) {
  int v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    // The cap keeps v from overflowing on long input while staying above 255, so callers can still
    // see that the number is too big. Empty text gives 0.
    v = std::min(v * 10 + (c - '0'), 1000);
  }
  return v;
}

}  // namespace

int ChannelOf(COLORREF colour, ClrChannel channel) {
  return static_cast<int>((colour >> Shift(channel)) & 0xFF);
}

COLORREF WithChannel(COLORREF colour, ClrChannel channel, int value) {
  const auto v = static_cast<uint32_t>(std::clamp(value, 0, 255));
  return (colour & ~(0xFFu << Shift(channel))) | (v << Shift(channel));
}

// For example, "" and "x1" read 0, and "300" reads 255.
int ChannelValue(std::string_view text) { return std::min(Digits(text).value_or(0), 255); }

std::optional<std::string> ClampChannelText(std::string_view text) {
  // Only numbers above 255 are replaced, e.g. "999" becomes "255". Text with other characters is
  // left as typed.
  if (Digits(text).value_or(0) > 255) return std::string("255");
  return std::nullopt;
}

std::optional<COLORREF> HueWheelColour(double dx, double dy, double radius) {
  const double d = std::hypot(dx, dy);
  // d / radius is the saturation, so the centre is white and the rim is full colour. A radius of
  // zero or less gives nothing.
  if (radius <= 0 || d > radius) return std::nullopt;
  return HueColour(HueAt(dx, dy), d / radius);
}

std::optional<COLORREF> HueRingColour(double dx, double dy, double outer, double inner) {
  const double d = std::hypot(dx, dy);
  // Points exactly on either edge count as part of the ring.
  if (d > outer || d < inner) return std::nullopt;
  return HueColour(HueAt(dx, dy), 1.0);
}

}  // namespace varnel
