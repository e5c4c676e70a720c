#pragma once
// One turn of music lighting: the 23 band levels in, maybe a 378-byte frame out. The engine owns
// all effect state (colour stream, bars, rings, runs, circle); it reloads it from the ET files when
// the effect, the colour source or the single colour changes. Nothing is allocated on a turn that
// does not reload.
#include <array>
#include <cstdint>
#include <filesystem>
#include <random>
#include <vector>

#include "config/ValueFormats.h"
#include "music/ColourStream.h"
#include "music/LevelSource.h"
#include "music/MusicFrame.h"

namespace varnel {

constexpr int kMusicEffects = 10;

// What the page chose: effect, colour source and single colour.
struct MusicChoice {
  int mode = 0;
  bool effectColour = true;
  COLORREF colour = 0x0000FF;
  friend bool operator==(const MusicChoice&, const MusicChoice&) = default;
};

// The lit steps of a level v (0..100) over n steps: `full` steps lit wholly and, when the level
// ends inside a step, one more step lit at `dim` (0..1) of its colour (dim 0: none).
struct LitSteps {
  int full = 0;
  float dim = 0;
  int Count() const { return full + (dim > 0 ? 1 : 0); }
};
LitSteps CountLitSteps(int v, int n);

// The silence rule: after this many all-zero turns only every (kSilentEvery)th turn computes.
constexpr int kSilentTurns = 100;
constexpr int kSilentEvery = 101;

class MusicEngine {
 public:
  // appDir: where the ET folder is. seed: the random generator of effects 5 and 7.
  MusicEngine(MusicKeyboard keyboard, std::filesystem::path appDir, uint32_t seed);

  // One turn. The frame to send, or nullptr when nothing is sent on this turn.
  const MusicFrame* Turn(const BandLevels& levels, const MusicChoice& choice);

  const MusicKeyboard& Keyboard() const { return m_kb; }
  const ColourStream& Stream() const { return m_stream; }

 private:
  struct Beat {
    int prev = 0;
    bool rose = false;
    // A local peak: rose on the previous turn, does not rise now, at least threshold.
    bool Update(int v, int threshold) {
      const bool beat = rose && v <= prev && v >= threshold;
      rose = v > prev;
      prev = v;
      return beat;
    }
  };
  using Cells = std::vector<std::vector<uint8_t>>;  // LEDs of each cell (or ring, or row)
  struct Run {
    bool active = false;
    int start = 0;
    int head = 0;
    int length = 0;
    int style = 0;
  };
  struct Circle {
    bool active = false;
    int cx = 0, cy = 0;
    int diameter = 0, finalDiameter = 0, growth = 1;
    COLORREF colour = 0;
  };

  void Reload(const MusicChoice& choice);
  std::vector<Cells> LoadBars(const char* file);
  bool Draw(const BandLevels& levels);
  void AdvanceStream();

  COLORREF KeyColour(uint8_t led) const;
  void Put(uint8_t led, COLORREF colour) { PutLedColour(m_frame, led, colour, m_kb.RgbIndex()); }
  void Light(uint8_t led, float scale = 1.0f);
  void LightAll();
  void LightSteps(const Cells& steps, int value);
  void LightRow(const std::vector<uint8_t>& row, int value);
  // A beat starts a flash of the whole keyboard; true while the flash lasts (frame drawn).
  bool Flash(bool beat);
  int Random(int bound);  // 0 .. bound - 1
  COLORREF RandomColour();

  bool DrawBars(const BandLevels& levels);    // 0
  bool DrawFlower(const BandLevels& levels);  // 1
  bool DrawRows(const BandLevels& levels);    // 2
  bool DrawWhole(const BandLevels& levels);   // 3
  bool DrawHistory(const BandLevels& levels); // 4
  bool DrawCircle(const BandLevels& levels);  // 5
  bool DrawHappy(const BandLevels& levels);   // 6
  bool DrawRuns(const BandLevels& levels);    // 7
  bool DrawPeaks(const BandLevels& levels);   // 8
  bool DrawWave(const BandLevels& levels);    // 9

  MusicKeyboard m_kb;
  std::filesystem::path m_appDir;
  std::minstd_rand m_random;
  MusicFrame m_frame{};
  MusicChoice m_choice;
  bool m_loaded = false;
  int m_silent = 0;
  uint32_t m_turn = 0;  // computed turns since the last reload

  ColourStream m_stream;
  std::vector<Cells> m_bars;  // audiobar.txt or happy.txt
  std::array<int, kMusicBands> m_history{};  // effect 4
  int m_shown = 0;                           // effects 1 and 3
  Beat m_beat1, m_beat2;
  int m_flash = 0;                           // effects 7 and 8
  std::array<Run, kMusicRows> m_runs{};      // effect 7
  std::array<int, kMusicRows> m_peak{};      // effect 8
  std::array<int, kMusicRows> m_peakHold{};  // effect 8
  Circle m_circle;                           // effect 5
  int m_phase = 360;                         // effect 9
  std::array<bool, kMusicLeds> m_lit{};      // effect 9
};

}  // namespace varnel
