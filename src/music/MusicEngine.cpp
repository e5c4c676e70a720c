// The music effects.
#include "music/MusicEngine.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

#include "music/EtFiles.h"
#include "platform/UiPort.h"

namespace varnel {

namespace {

constexpr const char* kWarning = "Warning";

// Effect 3's colour for a level when the effect's colours are chosen.
COLORREF LevelColour(int level) {
  // COLORREF holds 0x00BBGGRR, so 0xFF0000 is blue. For example, level 45 falls in the second band
  // and gives cyan.
  if (level <= 40) return 0xFF0000;  // blue
  if (level <= 50) return 0xFFFF00;  // cyan
  if (level <= 60) return 0x00FF00;  // green
  if (level <= 70) return 0x00FFFF;  // yellow
  if (level <= 80) return 0x0080FF;  // orange
  if (level <= 90) return 0xFF00FF;  // magenta
  return 0x0000FF;                   // red
}

// The colours a circle or a square of effect 5 is drawn in with the effect's colours: red,
// magenta, yellow, cyan, blue, green, orange, dark green.
constexpr std::array<COLORREF, 8> kCircleColours{0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFF00,
                                                  0xFF0000, 0x00FF00, 0x0080FF, 0x008000};

// Bands of the first bars of happy.txt; the bars after them show bands 3, 4, …
constexpr std::array<int, 4> kHappyBands{1, 1, 2, 1};

// Brightness of a key by how many of its 16 sample points lie inside the circle.
float CoverageScale(int inside) {
  // For example, 3 of 16 points inside give 0.2, 12 give 0.7, and all 16 give full brightness.
  if (inside <= 0) return 0.0f;
  if (inside <= 4) return 0.2f;
  if (inside <= 8) return 0.4f;
  if (inside < 16) return 0.7f;
  return 1.0f;
}

// The table holds the sine of each whole degree 0..359 and is built once, on the first call.
const std::array<float, 360>& SineTable() {
  static const std::array<float, 360> table = [] {
    std::array<float, 360> t{};
    for (size_t d = 0; d < t.size(); ++d)
      t[d] = static_cast<float>(std::sin(static_cast<double>(d) * std::numbers::pi / 180.0));
    return t;
  }();
  return table;
}

constexpr int kFlashFrames = 2;
constexpr int kPeakHoldTurns = 15;
constexpr int kWaveStep = 4;  // degrees between the points of the wave

}  // namespace

LitSteps CountLitSteps(int v, int n) {
  if (n <= 0) return {};
  v = std::clamp(v, 0, 100);
  // With s = 100 / n: v / s = v × n / 100, and s × frac(v / s) = (v × n mod 100) / n.
  const int full = v * n / 100;
  // At v = 100 every step is full and dim stays 0. Callers can therefore index steps[full] only
  // when dim > 0.
  if (full >= n) return {n, 0};
  const int partial = (v * n % 100) / n;
  if (partial <= 0) return {full, 0};
  return {full, static_cast<float>(partial * n) / 100.0f};
}

MusicEngine::MusicEngine(MusicKeyboard keyboard, std::filesystem::path appDir, uint32_t seed)
    : m_kb(std::move(keyboard)), m_appDir(std::move(appDir)), m_random(seed == 0 ? 1 : seed) {
  // The sine table is built here so its one-time construction does not fall on a turn.
  SineTable();
}

const MusicFrame* MusicEngine::Turn(const BandLevels& raw, const MusicChoice& choice) {
  BandLevels levels;
  bool silent = true;
  for (size_t b = 0; b < levels.size(); ++b) {
    levels[b] = std::clamp(raw[b], 0, 100);
    if (levels[b] != 0) silent = false;
  }
  if (silent) {
    // Counted on in the same rhythm without growing past two periods.
    if (++m_silent >= 2 * kSilentEvery) m_silent -= kSilentEvery;
    // The counter counts all-zero turns. Turns 1..100 compute; after that only 101, then 202,
    // which wraps to 101, and so on. This gives one computed turn in every 101 while silence
    // lasts. Any non-zero level resets it.
    if (m_silent > kSilentTurns && m_silent % kSilentEvery != 0) return nullptr;
  } else {
    m_silent = 0;
  }
  // A change of any field (effect, colour source or single colour) reloads and so resets all
  // effect state.
  if (!m_loaded || !(choice == m_choice)) Reload(choice);
  // The frame is cleared every turn, so effects only write the LEDs they light.
  m_frame.fill(0);
  return Draw(levels) ? &m_frame : nullptr;
}

void MusicEngine::Reload(const MusicChoice& choice) {
  m_choice = choice;
  m_loaded = true;
  m_frame.fill(0);
  m_turn = 0;
  m_stream.Clear();
  m_bars.clear();
  m_history.fill(0);
  m_shown = 0;
  m_beat1 = {};
  m_beat2 = {};
  m_flash = 0;
  m_runs = {};
  m_peak.fill(0);
  m_peakHold.fill(0);
  m_circle = {};
  // Effect 9 starts its wave at phase 360 after each reload.
  m_phase = 360;

  const auto resolve = [this](const EtLines& lines) {
    std::vector<std::vector<uint8_t>> rows;
    rows.reserve(lines.size());
    for (const EtKeys& keys : lines) rows.push_back(m_kb.Leds(keys));
    return rows;
  };
  // Effect 1 takes its rings, innermost first, from flower.txt into the stream and returns without
  // loading any bars.
  if (choice.mode == 1) {
    if (const auto rings = LoadEtLines(m_appDir, kEtFlowerFile))
      m_stream.Load(resolve(*rings), FlowerStreamCycle(), 0);
    else
      Ui().ShowMessage("init_flower failed", kWarning);
    return;
  }
  // All other effects take their stream rows from stream_h.txt. A failed read only warns and
  // leaves the stream empty, which makes its colours black.
  if (const auto rows = LoadEtLines(m_appDir, kEtStreamFile))
    m_stream.Load(resolve(*rows), HorizontalStreamCycle(), kStreamRowGap);
  else
    Ui().ShowMessage("init_stream failed", kWarning);
  // Only effects 0 and 4 use audiobar.txt and only effect 6 uses happy.txt. Other effects keep
  // m_bars empty.
  if (choice.mode == 0 || choice.mode == 4) m_bars = LoadBars(kEtAudioBarFile);
  if (choice.mode == 6) m_bars = LoadBars(kEtHappyFile);
}

std::vector<MusicEngine::Cells> MusicEngine::LoadBars(const char* file) {
  std::vector<Cells> bars;
  const auto loaded = LoadEtBars(m_appDir, file);
  if (!loaded) {
    Ui().ShowMessage("init_audiobar failed", kWarning);
    return bars;
  }
  // Each bar's cells are turned from virtual keys into LEDs. Keys without an LED vanish, so a cell
  // may end up empty.
  for (const EtBar& bar : *loaded) {
    Cells cells;
    for (const EtKeys& keys : bar) cells.push_back(m_kb.Leds(keys));
    bars.push_back(std::move(cells));
  }
  return bars;
}

void MusicEngine::AdvanceStream() {
  // The stream moves only when the effect's colours are chosen. Effects 3 and 5 never move it.
  if (!m_choice.effectColour) return;
  int every = 0;
  switch (m_choice.mode) {
    case 1: case 4: case 7: every = 2; break;
    case 0: case 2: case 6: case 8: case 9: every = 5; break;
    default: return;
  }
  // Since m_turn is counted before this, the first step falls on turn 2 for the every-second
  // effects and on turn 5 for the every-fifth ones.
  if (m_turn % static_cast<uint32_t>(every) == 0) m_stream.Step();
}

bool MusicEngine::Draw(const BandLevels& levels) {
  // The turn is counted first, so the first turn after a reload is turn 1; effects 4 and 5 test
  // its parity.
  ++m_turn;
  AdvanceStream();
  switch (m_choice.mode) {
    case 0: return DrawBars(levels);
    case 1: return DrawFlower(levels);
    case 2: return DrawRows(levels);
    case 3: return DrawWhole(levels);
    case 4: return DrawHistory(levels);
    case 5: return DrawCircle(levels);
    case 6: return DrawHappy(levels);
    case 7: return DrawRuns(levels);
    case 8: return DrawPeaks(levels);
    case 9: return DrawWave(levels);
    default: return false;
  }
}

// ---- Drawing helpers ----------------------------------------------------------------------------

COLORREF MusicEngine::KeyColour(uint8_t led) const {
  // An LED outside the table gets black.
  if (!m_choice.effectColour) return m_choice.colour;
  return led < kMusicLeds ? m_stream.Table()[led] : 0;
}

void MusicEngine::Light(uint8_t led, float scale) {
  const COLORREF c = KeyColour(led);
  // At scale 1 or more the colour is put unscaled.
  Put(led, scale >= 1.0f ? c : ScaleColour(c, scale));
}

void MusicEngine::LightAll() {
  for (const MusicKey& k : m_kb.Keys()) Light(k.led);
}

void MusicEngine::LightSteps(const Cells& steps, int value) {
  const LitSteps lit = CountLitSteps(value, static_cast<int>(steps.size()));
  // For example, 4 cells and value 55 light cells 0 and 1 fully and cell 2 at 0.2.
  for (int i = 0; i < lit.full; ++i)
    for (uint8_t led : steps[static_cast<size_t>(i)]) Light(led);
  if (lit.dim > 0)
    for (uint8_t led : steps[static_cast<size_t>(lit.full)]) Light(led, lit.dim);
}

void MusicEngine::LightRow(const std::vector<uint8_t>& row, int value) {
  const LitSteps lit = CountLitSteps(value, static_cast<int>(row.size()));
  for (int i = 0; i < lit.full; ++i) Light(row[static_cast<size_t>(i)]);
  if (lit.dim > 0) Light(row[static_cast<size_t>(lit.full)], lit.dim);
}

bool MusicEngine::Flash(bool beat) {
  // A beat sets two frames. The beat turn and the next one light everything, and a beat during a
  // flash restarts it.
  if (beat) m_flash = kFlashFrames;
  if (m_flash <= 0) return false;
  --m_flash;
  LightAll();
  return true;
}

int MusicEngine::Random(int bound) {
  if (bound <= 1) return 0;
  // The bound is applied by modulo on the generator's output.
  return static_cast<int>(m_random() % static_cast<uint32_t>(bound));
}

COLORREF MusicEngine::RandomColour() {
  if (!m_choice.effectColour) return m_choice.colour;
  return kCircleColours[static_cast<size_t>(Random(static_cast<int>(kCircleColours.size())))];
}

// ---- The effects --------------------------------------------------------------------------------

// 0: bar i shows band i + 1, the last bar band 1.
bool MusicEngine::DrawBars(const BandLevels& levels) {
  const size_t bars = std::min<size_t>(m_bars.size(), kMusicBands);
  for (size_t i = 0; i < bars; ++i) {
    // For example, with 5 bars, bars 0..3 show bands 1..4 and bar 4 shows band 1 again.
    const size_t band = i + 1 == bars ? 1 : i + 1;
    LightSteps(m_bars[i], levels[band]);
  }
  return true;
}

// 1: the rings lit from the inside by band 1, falling by at most 5 per turn.
bool MusicEngine::DrawFlower(const BandLevels& levels) {
  // For example, a drop of band 1 from 80 to 0 shows 75, 70, 65 … on the following turns.
  m_shown = std::max(levels[1], m_shown - 5);
  LightSteps(m_stream.Rows(), m_shown);
  return true;
}

// 2: row m lit from its start by band m + 1.
bool MusicEngine::DrawRows(const BandLevels& levels) {
  // Row m shows band m + 1, so band 0 is never shown.
  for (size_t m = 0; m < kMusicRows; ++m) LightRow(m_kb.Rows()[m], levels[m + 1]);
  return true;
}

// 3: the whole keyboard at the level's brightness, falling by at most 10 per turn.
bool MusicEngine::DrawWhole(const BandLevels& levels) {
  // Band 2 is used, and band 12 is used instead when band 2 is silent.
  const int level = levels[2] > 0 ? levels[2] : levels[12];
  m_shown = std::max(level, m_shown - 10);
  const COLORREF base = m_choice.effectColour ? LevelColour(m_shown) : m_choice.colour;
  // For example, m_shown 50 with the single colour 0x0000FF gives 0x00007F.
  const COLORREF c = ScaleColour(base, static_cast<float>(m_shown) / 100.0f);
  for (const MusicKey& k : m_kb.Keys()) Put(k.led, c);
  return true;
}

// 4: a scrolling history of band 1, moved on (and sent) every second turn.
bool MusicEngine::DrawHistory(const BandLevels& levels) {
  // Even turns return false and nothing is sent, so the history scrolls at half the turn rate.
  if (m_turn % 2 == 0) return false;
  const size_t bars = std::min<size_t>(m_bars.size(), kMusicBands);
  if (bars == 0) return true;
  // The values move one bar on and the newest level enters at bar 0. Only as many entries as there
  // are bars are kept.
  for (size_t i = bars - 1; i > 0; --i) m_history[i] = m_history[i - 1];
  m_history[0] = levels[1];
  for (size_t i = 0; i < bars; ++i) LightSteps(m_bars[i], m_history[i]);
  return true;
}

// 5: a circle growing from a beat of band 1; between circles, every third turn, two squares.
bool MusicEngine::DrawCircle(const BandLevels& levels) {
  const int w = m_kb.Width(), h = m_kb.Height();
  // The beat detector is updated every turn, even while a circle grows, so its rise state stays
  // current.
  const bool beat = m_beat1.Update(levels[1], 50);
  if (beat && !m_circle.active) {
    // The factor w / 150 is integer. With w = 900 it is 6, so level 60 gives diameter 360 and
    // growth 72, and the circle reaches full size in 5 turns. A picture narrower than 150 never
    // gets a circle.
    const int diameter = levels[1] * (w / 150);
    if (diameter > 0) {
      m_circle.active = true;
      m_circle.finalDiameter = diameter;
      m_circle.growth = std::max(1, diameter / 5);
      m_circle.diameter = 0;
      // The centre lies on multiples of 10 from 50 towards w - 50, and within 40 above or below
      // the middle.
      m_circle.cx = 50 + 10 * Random(std::max(1, (w - 100) / 10 + 1));
      m_circle.cy = h / 2 + Random(81) - 40;
      m_circle.colour = RandomColour();
    }
  }
  if (m_circle.active) {
    Circle& c = m_circle;
    c.diameter = std::min(c.finalDiameter, c.diameter + c.growth);
    const int64_t r = c.diameter / 2;
    for (const MusicKey& k : m_kb.Keys()) {
      const int kw = k.rc.right - k.rc.left, kh = k.rc.bottom - k.rc.top;
      int inside = 0;
      for (int i = 0; i < 4; ++i) {
        // The key is sampled on a 4 × 4 grid at 1/8, 3/8, 5/8 and 7/8 of its width and height. The
        // squares are taken in 64 bits.
        const int64_t dx = k.rc.left + (2 * i + 1) * kw / 8 - c.cx;
        for (int j = 0; j < 4; ++j) {
          const int64_t dy = k.rc.top + (2 * j + 1) * kh / 8 - c.cy;
          if (dx * dx + dy * dy <= r * r) ++inside;
        }
      }
      const float scale = CoverageScale(inside);
      if (scale > 0) Put(k.led, ScaleColour(c.colour, scale));
    }
    // The circle ends on the turn it reaches full size, after that turn is drawn.
    if (c.diameter >= c.finalDiameter) c.active = false;
    return true;
  }
  // Between circles only every third turn (m_turn 1, 4, 7 …) sends a frame.
  if (m_turn % 3 != 1) return false;
  for (size_t s = 0; s < 2; ++s) {
    // Square s is sized by band 1 + s as a share of the picture height. A key is lit when its
    // centre lies inside the square.
    const int side = levels[1 + s] * h / 100;
    if (side <= 0) continue;
    const int x = 10 * Random(w / 10 + 1), y = 10 * Random(h / 10 + 1);
    const COLORREF colour = RandomColour();
    for (const MusicKey& k : m_kb.Keys()) {
      const int kx = (k.rc.left + k.rc.right) / 2, ky = (k.rc.top + k.rc.bottom) / 2;
      if (kx >= x && kx < x + side && ky >= y && ky < y + side) Put(k.led, colour);
    }
  }
  return true;
}

// 6: the bars of happy.txt; the first four show bands 1, 1, 2 and 1.
bool MusicEngine::DrawHappy(const BandLevels& levels) {
  for (size_t i = 0; i < m_bars.size(); ++i) {
    const size_t band = i < kHappyBands.size() ? static_cast<size_t>(kHappyBands[i])
                                               : std::min<size_t>(i - 1, kMusicBands - 1);
    LightSteps(m_bars[i], levels[band]);
  }
  return true;
}

// 7: a beat of band 2 lights everything for two frames; otherwise runs of keys along the rows.
bool MusicEngine::DrawRuns(const BandLevels& levels) {
  if (Flash(m_beat2.Update(levels[2], 60))) return true;
  const auto& rows = m_kb.Rows();
  // New runs start only on odd turns, in rows whose band is non-zero and that have no run active.
  if (m_turn % 2 == 1) {
    for (size_t m = 0; m < kMusicRows; ++m) {
      const int n = static_cast<int>(rows[m].size());
      Run& run = m_runs[m];
      if (levels[m + 1] <= 0 || run.active || n == 0) continue;
      run.active = true;
      run.start = Random(std::max(1, n / 3));
      run.head = run.start;
      // The run starts in the first third of the row, and its length is the level's share of the
      // row. For example, 15 keys at level 40 give 6.
      run.length = std::max(1, levels[m + 1] * n / 100);
      run.style = Random(3);
    }
  }
  for (size_t m = 0; m < kMusicRows; ++m) {
    Run& run = m_runs[m];
    if (!run.active) continue;
    const int n = static_cast<int>(rows[m].size());
    for (int j = 0; j < run.length; ++j) {
      // Keys are lit from the head back towards the start. Positions past the row's end are
      // skipped, so the tail still shows while the head has left.
      const int pos = run.head - j;
      if (pos < run.start) break;
      if (pos >= n) continue;
      float scale = 1.0f;
      // Style 1 fades the run towards its tail; style 2 dims every second key to 0.3.
      if (run.style == 1) scale = static_cast<float>(run.length - j) / static_cast<float>(run.length);
      if (run.style == 2 && j % 2 == 1) scale = 0.3f;
      Light(rows[m][static_cast<size_t>(pos)], scale);
    }
    ++run.head;
    // The run ends once its tail reaches the last key. For example, 15 keys and length 6 end when
    // the head reaches 20.
    if (run.head - run.length + 1 >= n) run.active = false;
  }
  return true;
}

// 8: a beat of band 1 flashes the keyboard; otherwise a bar per row with a peak mark.
bool MusicEngine::DrawPeaks(const BandLevels& levels) {
  if (Flash(m_beat1.Update(levels[1], 60))) return true;
  for (size_t m = 0; m < kMusicRows; ++m) {
    const auto& row = m_kb.Rows()[m];
    const int band = levels[m + 1];
    // The band is raised by 30 % and capped at 100; for example, 60 becomes 78.
    const int value = std::min(100, band * 13 / 10);
    LightRow(row, value);
    const int count = CountLitSteps(value, static_cast<int>(row.size())).Count();
    // A band of 50 or more lifts the peak to the current count and holds it for 15 turns. After
    // that the peak falls one key per turn.
    if (band >= 50) {
      m_peak[m] = std::max(m_peak[m], count);
      m_peakHold[m] = kPeakHoldTurns;
    } else if (m_peakHold[m] > 0) {
      --m_peakHold[m];
    } else if (m_peak[m] > 0) {
      --m_peak[m];
    }
    // The mark is lit only above the lit part and inside the row.
    if (m_peak[m] > count && static_cast<size_t>(m_peak[m]) <= row.size())
      Light(row[static_cast<size_t>(m_peak[m] - 1)]);
  }
  return true;
}

// 9: a sine wave across the picture, its height from band 1.
bool MusicEngine::DrawWave(const BandLevels& levels) {
  const int w = m_kb.Width(), h = m_kb.Height();
  const int minHeight = std::max(1, h / 20);
  // The amplitude is band 1's share of half the height, but at least h / 20, so silence still
  // draws a flat wave.
  const int amplitude = std::max(minHeight, levels[1] * (h / 2) / 100);
  const auto& sine = SineTable();
  // m_lit gathers the hit LEDs first, so each is lit once however many points fall on it.
  m_lit.fill(false);
  // There are 181 points over two sine periods (0..720 degrees in steps of 4), spread across the
  // width.
  for (int x = 0; x <= 720; x += kWaveStep) {
    const int px = x * w / 720;
    const int py = h / 2 + static_cast<int>(static_cast<float>(amplitude) *
                                             sine[static_cast<size_t>((x + m_phase) % 360)]);
    const uint8_t led = m_kb.LedAt(px, py);
    if (led != kNoLed) m_lit[led] = true;
  }
  for (size_t led = 0; led < kMusicLeds; ++led)
    if (m_lit[led]) Light(static_cast<uint8_t>(led));
  // The wave moves 20 degrees per turn. Below 0 the phase jumps to 720, which equals 0 modulo 360.
  m_phase -= 20;
  if (m_phase < 0) m_phase = 720;
  return true;
}

}  // namespace varnel
