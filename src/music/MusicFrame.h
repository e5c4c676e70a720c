#pragma once
// The keyboard as the music effects see it: the 378-byte frame of 126 LEDs (three colour bytes
// per LED, interleaved, in the model's RGBIndex order), the LED of every key, the picture's keys
// with their rectangles, and the six keyboard rows.
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "config/KbKeys.h"
#include "config/ValueFormats.h"
#include "music/EtFiles.h"

namespace varnel {

constexpr size_t kMusicLeds = 126;
constexpr size_t kMusicFrameBytes = 3 * kMusicLeds;
using MusicFrame = std::array<uint8_t, kMusicFrameBytes>;
constexpr uint8_t kNoLed = 0xFF;

// Colour c scaled by scale (0..1), each channel truncated.
COLORREF ScaleColour(COLORREF c, float scale);

// LED n of the frame gets the colour: red at byte 3n + rgbIndex[0], green at 3n + rgbIndex[1],
// blue at 3n + rgbIndex[2]. LEDs past the frame and positions above 2 are left out.
void PutLedColour(MusicFrame& frame, size_t led, COLORREF colour,
                  const std::array<uint8_t, 3>& rgbIndex);

struct MusicKey {
  Rect rc;      // on the keyboard picture
  uint8_t led;  // LED index, below kMusicLeds
};

constexpr size_t kMusicRows = 6;
constexpr size_t kMusicRowKeys = 30;

class MusicKeyboard {
 public:
  // From the keyboard key table g_defKEY and the model ([KB] RGBIndex, rcKB) as loaded.
  static MusicKeyboard FromConfig();

  // LED of a virtual-key code (found like FindKbKeyByVk finds keys), kNoLed when no key has it.
  uint8_t LedOfVk(uint8_t vk) const { return m_ledOfVk[vk]; }
  // The LEDs of a list of keys, keys without an LED left out.
  std::vector<uint8_t> Leds(const EtKeys& keys) const;
  // The LED of the key at a point of the picture, kNoLed when no key is there.
  uint8_t LedAt(int x, int y) const;

  const std::array<uint8_t, 3>& RgbIndex() const { return m_rgbIndex; }
  const std::vector<MusicKey>& Keys() const { return m_keys; }
  // The rows that hold F1, 1, Q, A, X and Space, each left to right (LEDs).
  const std::array<std::vector<uint8_t>, kMusicRows>& Rows() const { return m_rows; }
  int Width() const { return m_width; }
  int Height() const { return m_height; }

  // For tests and tools: a keyboard made of the given keys. ledOfVk maps key codes to LEDs.
  MusicKeyboard(std::vector<MusicKey> keys, const std::array<uint8_t, 256>& ledOfVk,
                const std::array<uint8_t, 3>& rgbIndex, int width, int height,
                const std::array<uint8_t, kMusicRows>& rowVks);

 private:
  std::vector<MusicKey> m_keys;
  std::array<uint8_t, 256> m_ledOfVk{};
  std::array<uint8_t, 3> m_rgbIndex{};
  int m_width = 0;
  int m_height = 0;
  std::array<std::vector<uint8_t>, kMusicRows> m_rows;
  // LED of every 4 × 4 pixel cell of the picture.
  std::vector<uint8_t> m_grid;
  int m_gridW = 0;
  int m_gridH = 0;
};

// Keys that start the six rows: F1, 1, Q, A, X, Space.
constexpr std::array<uint8_t, kMusicRows> kMusicRowVks = kKeyboardRowVks;

}  // namespace varnel
