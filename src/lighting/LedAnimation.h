#pragma once
// The animation the keyboard picture plays: one effect record, stepped once per timer tick into a
// colour (0 = dark) and a brightness (0..255) per key of the picture's key table. The picture
// control paints the frame; this class holds no pixels.
#include <cstdint>
#include <span>
#include <vector>

#include "config/KeyItem.h"
#include "lighting/LedEffects.h"
#include "lighting/LedRandom.h"

namespace varnel {

class LedAnimation {
 public:
  // keys: the picture's keys (their rectangles place the moving waves); random: the generator of
  // random colours and keys (kept by the caller).
  LedAnimation(std::span<const KeyItem> keys, LedRandom& random, bool fullBrightness = false);

  // Takes the record and computes the first frame; false (nothing changes) when the picture has
  // more than 140 keys or the record is malformed.
  bool Start(const LedRecord& record);
  // Ends the animation: no timer, every key dark.
  void Stop();
  // One timer tick: the next frame.
  void Step();
  // The timer's period while the animation runs; 0 = no timer.
  int32_t IntervalMs() const;
  // Kinds 17, 18, 19, 20 and 24 react to key presses.
  bool ReactsToKeys() const { return m_reactsToKeys; }
  // A key of the picture was pressed (its index in the key table).
  void OnKeyPress(size_t key);

  std::span<const COLORREF> Colours() const { return m_colour; }
  std::span<const int32_t> Brightness() const { return m_bright; }
  const LedRecord& Record() const { return m_rec; }

 private:
  int32_t& W(int index) { return m_rec.w[static_cast<size_t>(index)]; }
  COLORREF RandomColour(uint32_t entries);
  COLORREF ColourOrRandom(int colourAt, int randomAt, uint32_t entries);
  void Frame();          // the frame of the current record state (no advance)
  void WaveFrame();
  void UnitFrame();
  void PerKeyFrame();
  void Fade(int32_t step);  // every lit key's brightness falls; dark at 0 or below
  void Light(size_t key, COLORREF colour, int32_t brightness);

  std::span<const KeyItem> m_keys;
  LedRandom& m_random;
  bool m_fullBrightness;
  LedRecord m_rec;
  bool m_running = false;
  bool m_reactsToKeys = false;
  COLORREF m_lastRandom = 0xFFFFFFFF;
  std::vector<COLORREF> m_colour;
  std::vector<int32_t> m_bright;
};

// The random palette: red, green, blue, magenta, cyan, yellow.
std::span<const COLORREF> LedRandomPalette();

}  // namespace varnel
