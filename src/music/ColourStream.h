#pragma once
// The colour stream of the music effects: every row of keys of a stream file has a phase on a
// cycle of colours (each held, then faded into the next); each step moves all phases on by 30
// and gives every key of a row the colour of its row's phase. The result is a colour per LED.
#include <array>
#include <cstdint>
#include <vector>

#include "config/ValueFormats.h"
#include "music/MusicFrame.h"

namespace varnel {

struct StreamCycle {
  std::array<COLORREF, 6> colours{};
  int count = 0;  // colours used
  int hold = 0;   // steps each colour is held
  int fade = 0;   // steps of the fade into the next colour
  int Length() const { return count * (hold + fade); }
};

// stream_h.txt: red 200, blue, green; held 120, faded over 450.
StreamCycle HorizontalStreamCycle();
// flower.txt: red, magenta, yellow, green, blue, cyan; held 120, faded over 240.
StreamCycle FlowerStreamCycle();

// The colour at a phase of the cycle (taken modulo its length).
COLORREF StreamColour(const StreamCycle& cycle, int phase);

constexpr int kStreamStep = 30;
constexpr int kStreamRowGap = 120;  // between the rows of stream_h.txt

class ColourStream {
 public:
  // rows: the LEDs of each row. rowGap > 0: row r starts at phase r × rowGap; 0: the rows are
  // spread evenly over the cycle.
  void Load(std::vector<std::vector<uint8_t>> rows, const StreamCycle& cycle, int rowGap);
  void Clear();
  // One step on; the table follows.
  void Step();
  const std::array<COLORREF, kMusicLeds>& Table() const { return m_table; }
  const std::vector<std::vector<uint8_t>>& Rows() const { return m_rows; }

 private:
  void Fill();
  std::vector<std::vector<uint8_t>> m_rows;
  std::vector<int> m_phases;
  StreamCycle m_cycle;
  std::array<COLORREF, kMusicLeds> m_table{};
};

}  // namespace varnel
